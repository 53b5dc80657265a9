#pragma once

#include <QString>

class QObject;

// Reads and writes a property of a control by the property's name, as text, through Qt's
// property system. Property names compare ignoring case. Never raises.
class TkxPropList {
public:
    explicit TkxPropList(QObject* instance) : Instance(instance) {}

    // Integers in decimal, booleans "True"/"False", enumerations by key name, else the text.
    // Unknown property or any error: empty text.
    QString GetPropText(const QString& propName) const;
    // Booleans and enumerations take a key name ignoring case (an empty value is "False");
    // other text leaves them unchanged. Other kinds take the text. Errors are ignored.
    void SetPropText(const QString& propName, const QString& value);

    QObject* Instance; // not owned
};
