/*
 * Turns a node's state into its display word; unknown values read as Running.
 */
#include "kxNode.h"

QString TkxNode::StateWord(int32_t state)
{
    switch (state) {
    case Success:
        return QStringLiteral("Success");
    case Failure:
        return QStringLiteral("Failure");
    default:
        return QStringLiteral("Running");
    }
}
