#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// What a deck holds, read by corvo's own readers without the office: what a converted copy must
// hold too before its source may be removed, and what a damaged file fails to deliver.
struct TkxDeckContent {
    int SlideCount = 0;
    // The text of each slide in slide order, white space folded to single blanks.
    QStringList SlideTexts;
    int PictureCount = 0;
    int HyperlinkCount = 0;
    // The macro project's module streams (stream name in the VBA storage -> bytes); empty when
    // the deck carries no macro project.
    QMap<QString, QByteArray> MacroModules;
};
