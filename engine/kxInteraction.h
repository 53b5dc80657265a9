#pragma once

#include <com/sun/star/task/XInteractionHandler.hpp>
#include <cppuhelper/implbase1.hxx>

#include <atomic>

// Answers every question the office asks while it loads a file with "no": no password, no
// repair, no filter options. A question left unanswered would hang the load for good. What was
// asked tells the caller why the load failed.
class TkxInteraction : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
public:
    void SAL_CALL
    handle(const css::uno::Reference<css::task::XInteractionRequest>& request) override;

    bool PasswordAsked() const { return Password; }
    bool RepairAsked() const { return Repair; }
    // The last error code the office reported through a question, 0 when none.
    sal_uInt32 ErrorCode() const { return Code; }

private:
    std::atomic<bool> Password = false;
    std::atomic<bool> Repair = false;
    std::atomic<sal_uInt32> Code = 0;
};
