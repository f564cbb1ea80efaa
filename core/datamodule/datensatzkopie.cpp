/*
 * Duplicates a dataset row by reading the values of its fields, appending a new row and writing
 * them back by field position.
 */
#include "core/datamodule/datensatzkopie.h"

#include "core/common/programmwerte.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

#include <QVariantList>

namespace {

// Clears the copy flag however the copy ends.
struct DuplizierenBeenden
{
    ~DuplizierenBeenden()
    {
        pw().duplizierenaktiv = false;
    }
};

} // namespace

void DuplicateCurrentRecord(kalvero::db::Dataset &daten)
{
    const DuplizierenBeenden beenden;
    const QList<kalvero::db::Field *> felder = daten.fields();
    QVariantList werte;
    werte.reserve(felder.size());
    // Values are taken before append() makes the new row current; index 0 is read too, so both
    // lists share the same index.
    for (const kalvero::db::Field *feld : felder)
        werte.append(feld->value());
    daten.append();
    for (qsizetype i = 1; i < felder.size(); ++i) {
        if (!felder[i]->readOnly())
            felder[i]->setValue(werte[i]);
    }
}
