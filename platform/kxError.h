#pragma once

#include <QString>

#include <exception>
#include <string>

// The one exception family of the program: every error carries a message that ends up in a
// file's result, in the error report or nowhere (best-effort housekeeping).
class EKxError : public std::exception {
public:
    explicit EKxError(QString message) : Message(std::move(message)), Utf8(Message.toStdString()) {}
    const char* what() const noexcept override { return Utf8.c_str(); }
    const QString& message() const noexcept { return Message; }

private:
    QString Message;
    std::string Utf8;
};
