#pragma once

#include "kxAutoMembers.h"
#include "kxDeckContent.h"

#include <QString>

// "Corvo.DeckInspector": reads a deck and its converted copy with corvo's own readers, without
// the office, and says what the copy lost. The convertor asks it before a source is removed.
class TkxDeckInspector : public TkxAutoBase {
public:
    TkxVariant Call(const QString& member, const TkxVariantList& args) override;

    // What a deck holds, read by the reader of its format (Open XML package or 97-2003 file);
    // raises EKxError with the engine's texts when it cannot be read.
    static TkxDeckContent ReadDeckContent(const QString& path);
    // Empty when target holds all that source held; otherwise the reason, also when either file
    // cannot be read.
    static QString WhatTheTargetLost(const QString& source, const QString& target);
};
