#pragma once

namespace kalvero::db {
class Dataset;
}

// Appends a copy of the dataset's current record and leaves it in insert state
// for the caller to change and post. The first field is the record's key, which
// the database assigns, so it is not copied; calculated and read-only fields
// are computed anew. The program-wide duplizierenaktiv is cleared afterwards,
// also when the append fails, so later new records get their rules again.
// The caller posts a pending edit first.
void DuplicateCurrentRecord(kalvero::db::Dataset &daten);
