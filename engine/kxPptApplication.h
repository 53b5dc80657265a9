#pragma once

#include "kxAutoMembers.h"
#include "kxOfficeSession.h"

#include <memory>

// "PowerPoint.Application" served by the office process of the calling thread. Creating it
// again on the same thread reaches the same process, as a single-instance server would; "Quit"
// ends that process and removes its profile.
class TkxPptApplication : public TkxAutoBase {
public:
    TkxPptApplication();
    TkxVariant Get(const QString& member) override;
    void Put(const QString& member, const TkxVariant& value) override;
    TkxVariant Call(const QString& member, const TkxVariantList& args) override;

private:
    std::shared_ptr<TkxOfficeSession> Session;
    bool Visible = false;
    int32_t WindowState = 1;
    int32_t DisplayAlerts = 2;
};

// "Presentations": opens decks.
class TkxPptPresentations : public TkxAutoBase {
public:
    explicit TkxPptPresentations(std::shared_ptr<TkxOfficeSession> session)
        : Session(std::move(session))
    {
    }
    TkxVariant Call(const QString& member, const TkxVariantList& args) override;

private:
    std::shared_ptr<TkxOfficeSession> Session;
};
