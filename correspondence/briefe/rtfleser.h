#pragma once

#include "platform/app/rtfzerleger.h"

#include <QString>

// Turns the RTF that older letters keep in their text blocks into the program's rich text
// (Qt HTML), keeping what word processors write most (see rtfLesen).
struct RtfText
{
    QString html;
    // Empty when the RTF was read whole; otherwise a German note of what was wrong. The html
    // then holds as much of the text as could be read.
    QString fehler;
};

using kalvero::istRtf;
RtfText rtfAlsHtml(const QString &rtf);
