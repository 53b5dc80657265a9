#pragma once

#include "kxAutoObject.h"

#include <QString>

#include <functional>
#include <memory>

// Creates automation objects from programmatic identifiers ("PowerPoint.Application").
// Providers register a creator per identifier; an identifier nobody registered is looked up
// once in the provider plugins (see kxAutoPlugin), then fails with
// "Invalid class string, ProgID: \"<id>\"".
class TkxAutoFactory {
public:
    using Creator = std::function<std::shared_ptr<IKxAutoObject>()>;

    static TkxAutoFactory& Instance();

    void Register(const QString& progId, Creator creator);
    void Unregister(const QString& progId);
    // Raises EKxError with the creation failure text of the provider, followed by
    // ", ProgID: \"<id>\"".
    std::shared_ptr<IKxAutoObject> Create(const QString& progId);

private:
    TkxAutoFactory();
    struct Impl;
    std::shared_ptr<Impl> D;
};

// Error texts of failed automation calls.
namespace KxAutoError {
// "Method '%s' not supported by automation object"
QString NotSupported(const QString& member);
// The description trimmed of trailing blanks, control characters and full stops; when that
// leaves nothing, "OLE error %.8x" with the code.
QString Describe(const QString& description, uint32_t code);
} // namespace KxAutoError
