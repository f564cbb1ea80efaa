#pragma once

#include "platform/db/connection.h"

#include <QDateTime>

// A main database's calendar for benchmarks, around generated contacts: appointments over five
// years up to three months ahead, with follow-ups (all but one in thirty of the past ones done)
// and recorded activities, every contact's birthday, services with follow-up dates, tasks and a
// call journal. The same numbers give the same rows.
namespace kalvero::bench {

struct Kalenderumfang
{
    int kontakte = 20000;
    int termine = 500000;
    // Of every ten appointments, this many are follow-ups and this many recorded activities
    // (kind 2, always in the past); the rest are plain appointments.
    int wiedervorlagenZehntel = 3;
    int aktivitaetenZehntel = 0;
    int leistungen = 5000;
    int aufgaben = 2000;
    int anrufe = 100000;
};

// Generates umfang.kontakte contacts (skewed German surnames) and their calendar around jetzt,
// then updates the next birthdays and the engine's statistics.
void generateCalendar(db::Connection &verbindung, const Kalenderumfang &umfang, const QDateTime &jetzt);

} // namespace kalvero::bench
