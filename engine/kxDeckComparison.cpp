/*
 * Decides whether a converted deck lost anything its source held and gives the first short reason
 * found. The checks run in a fixed order: slide count, macro modules, slide text, pictures,
 * hyperlinks. Text is compared as counts of characters, so reordered shapes, runs broken elsewhere
 * and changed punctuation do not count as a loss.
 */
#include "kxDeckComparison.h"

#include <QChar>
#include <QHash>

namespace {
// The letters, digits and marks of a text, counted: shapes may come out in another order and
// runs broken at other places, but none of these may go missing.
QHash<char32_t, int> Characters(const QString& text)
{
    QHash<char32_t, int> counts;
    // NFKC and then case folding make compatibility forms and case compare equal; the ligature
    // "ﬁ", for example, counts as "f" and "i". The test below then skips white space and
    // punctuation.
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (const char32_t c : folded.toUcs4())
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            ++counts[c];
    return counts;
}

// How many of source's characters target lacks.
int Missing(const QHash<char32_t, int>& source, const QHash<char32_t, int>& target)
{
    int missing = 0;
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        missing += qMax(0, it.value() - target.value(it.key()));
    return missing;
}

int Total(const QHash<char32_t, int>& counts)
{
    int total = 0;
    for (const int n : counts)
        total += n;
    return total;
}

QString TextLoss(const TkxDeckContent& source, const TkxDeckContent& target)
{
    for (qsizetype i = 0; i < source.SlideTexts.size(); ++i) {
        const auto had = Characters(source.SlideTexts[i]);
        const int missing = Missing(had, Characters(target.SlideTexts.value(i)));
        if (missing == 0)
            continue;
        // For example, source "Hello" against target "hel" misses one 'l' and the 'o', 2 of 5, so
        // some text was lost; if all 5 were missing, the slide lost its text. Only the first slide
        // with a shortfall is reported.
        return missing == Total(had) ? QStringLiteral("slide %1 lost its text").arg(i + 1)
                                     : QStringLiteral("slide %1 lost some of its text").arg(i + 1);
    }
    return {};
}

QString MacroLoss(const TkxDeckContent& source, const TkxDeckContent& target)
{
    if (source.MacroModules.isEmpty())
        return {};
    if (target.MacroModules.isEmpty())
        return QStringLiteral("the macro project was not carried over");
    QStringList kept;
    // Module names are compared case-folded, so a module whose name only changed case still counts
    // as kept.
    for (auto it = target.MacroModules.cbegin(); it != target.MacroModules.cend(); ++it)
        kept << it.key().toCaseFolded();
    for (auto it = source.MacroModules.cbegin(); it != source.MacroModules.cend(); ++it)
        if (!kept.contains(it.key().toCaseFolded()))
            return QStringLiteral("the macro module %1 was not carried over").arg(it.key());
    return {};
}

QString CountLoss(int had, int has, const char* one, const char* many)
{
    if (has >= had)
        return {};
    const int lost = had - has;
    // For example, had 3 and has 1 gives "2 pictures were lost", while had 2 and has 1 gives the
    // singular text.
    return lost == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(lost);
}
} // namespace

QString WhatTheTargetLost(const TkxDeckContent& source, const TkxDeckContent& target)
{
    if (target.SlideCount < source.SlideCount)
        return QStringLiteral("the target has %1 of %2 slides")
            .arg(target.SlideCount)
            .arg(source.SlideCount);
    // All four checks are computed before the loop starts, and the first non-empty reason in this
    // order wins.
    for (const QString& loss : {MacroLoss(source, target), TextLoss(source, target),
                                CountLoss(source.PictureCount, target.PictureCount,
                                          "a picture was lost", "%1 pictures were lost"),
                                CountLoss(source.HyperlinkCount, target.HyperlinkCount,
                                          "a hyperlink was lost", "%1 hyperlinks were lost")})
        if (!loss.isEmpty())
            return loss;
    return {};
}
