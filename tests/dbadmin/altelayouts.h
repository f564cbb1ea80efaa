#pragma once

#include "platform/db/connection.h"

#include <memory>

// Main databases of older layouts, built from the schema history by undoing its steps: the
// oldest layout (before every step) and the layout of version 6.05 (before its first step).
namespace kalvero::test {

enum class AlterStand { Aelteste, Version605 };

// A new, empty database of the engine, named after the running test function and data row.
std::shared_ptr<db::Connection> leereDatenbank(bool postgres);

// Creates the tables of the older layout in an empty database (no rows).
void alteTabellenAnlegen(db::Connection &connection, AlterStand stand);

} // namespace kalvero::test
