#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// A stand-in for the window's controls: the kinds of property the project binds (text,
// boolean), plus an integer, an enumeration and a read-only property, without Qt Widgets.
class TkxTestControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER Text)
    Q_PROPERTY(bool checked MEMBER Checked)
    Q_PROPERTY(int count MEMBER Count)
    Q_PROPERTY(Speed speed MEMBER SpeedValue)
    Q_PROPERTY(QString fixed READ GetFixed)

public:
    enum Speed { Off, Slow, Fast };
    Q_ENUM(Speed)

    // name and hint as the window gives them ("eSource" with "Text").
    explicit TkxTestControl(const QString& name = QString(), const QString& hint = QString())
    {
        setObjectName(name);
        if (!hint.isEmpty())
            setProperty("hint", hint);
    }

    QString GetFixed() const { return QStringLiteral("fixed"); }

    QString Text;
    bool Checked = false;
    int Count = 0;
    Speed SpeedValue = Slow;
};
