/*
 * Answers the questions the office asks while it loads a file. It records whether a password or a
 * repair was asked, and any error code a question carries. It then selects abort, or disapprove
 * when abort is not offered.
 */
#include "kxInteraction.h"

#include <com/sun/star/document/BrokenPackageRequest.hpp>
#include <com/sun/star/task/DocumentMSPasswordRequest.hpp>
#include <com/sun/star/task/DocumentMSPasswordRequest2.hpp>
#include <com/sun/star/task/DocumentPasswordRequest.hpp>
#include <com/sun/star/task/DocumentPasswordRequest2.hpp>
#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>

using namespace css;

void TkxInteraction::handle(const uno::Reference<task::XInteractionRequest>& request)
{
    if (!request.is())
        return;
    const uno::Any what = request->getRequest();
    // Four kinds of password request are matched. Because of the else, a single request sets at
    // most one of the two flags, and password is tested first.
    if (what.isExtractableTo(cppu::UnoType<task::DocumentPasswordRequest>::get()) ||
        what.isExtractableTo(cppu::UnoType<task::DocumentPasswordRequest2>::get()) ||
        what.isExtractableTo(cppu::UnoType<task::DocumentMSPasswordRequest>::get()) ||
        what.isExtractableTo(cppu::UnoType<task::DocumentMSPasswordRequest2>::get()))
        Password = true;
    else if (what.isExtractableTo(cppu::UnoType<document::BrokenPackageRequest>::get()))
        Repair = true;
    task::ErrorCodeRequest error;
    // Extraction succeeds only when the request holds an error code request. Otherwise Code keeps
    // its earlier value, so it ends up holding the last code seen.
    if (what >>= error)
        Code = sal_uInt32(error.ErrCode);
    // Abort where the office offers it, else decline; never approve anything.
    const auto continuations = request->getContinuations();
    for (const auto& c : continuations)
        if (uno::Reference<task::XInteractionAbort> abort{c, uno::UNO_QUERY}; abort.is()) {
            abort->select();
            return;
        }
    // When a request offers neither abort nor disapprove, nothing is selected and handle simply
    // returns.
    for (const auto& c : continuations)
        if (uno::Reference<task::XInteractionDisapprove> no{c, uno::UNO_QUERY}; no.is()) {
            no->select();
            return;
        }
}
