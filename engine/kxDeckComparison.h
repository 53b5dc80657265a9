#pragma once

#include "kxDeckContent.h"

#include <QString>

// Why a converted deck does not hold what its source held; empty when it holds it all. The text
// is a short reason ("slide 3 lost its text", "2 pictures were lost", "the macro project was not
// carried over"). What a faithful conversion changes is not a loss: white space, line and
// paragraph breaks, bullets and numbering, punctuation, the case of letters, field text (slide
// numbers, dates), the order of shapes on a slide, and extra content the target gained.
QString WhatTheTargetLost(const TkxDeckContent& source, const TkxDeckContent& target);
