#pragma once

#include <QApplication>

// The application object of the windowed mode. Exceptions that escape an event handler are
// caught at the dispatch and go to the program's exception handler instead of ending the
// process.
class TkxApplication : public QApplication {
public:
    TkxApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
