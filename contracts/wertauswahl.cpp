/*
 * Keeps a combo box and one dataset field in step in both directions. Dataset signals lead to
 * anzeigen, which selects the entry matching the field; a user's pick leads to waehlen, which
 * writes the entry's value and calls anzeigen again when the write did not succeed. While m_zeigt
 * is set the box is being changed from code, and waehlen ignores what arrives.
 */
#include "contracts/wertauswahl.h"

#include "core/organisation/datensatzleiste.h"
#include "platform/db/dataset.h"

#include <QComboBox>

using kalvero::db::Dataset;
using kalvero::db::DatasetState;

Wertauswahl::Wertauswahl(QComboBox *box, Dataset *daten, const QString &feld, QObject *parent)
    : QObject(parent)
    , m_box(box)
    , m_daten(daten)
    , m_feld(feld)
{
    connect(box, &QComboBox::activated, this, &Wertauswahl::waehlen);
    for (auto signal : { &Dataset::currentChanged, &Dataset::stateChanged, &Dataset::dataReset })
        connect(daten, signal, this, &Wertauswahl::anzeigen);
    connect(daten, &Dataset::fieldChanged, this, [this](const QString &name) {
        if (name.compare(m_feld, Qt::CaseInsensitive) == 0)
            anzeigen();
    });
}

void Wertauswahl::setzeEintraege(const QList<Eintrag> &eintraege)
{
    m_zeigt = true;
    m_box->clear();
    for (const Eintrag &eintrag : eintraege)
        m_box->addItem(eintrag.text, eintrag.wert);
    m_zeigt = false;
    anzeigen();
}

void Wertauswahl::anzeigen()
{
    if (!m_box)
        return;
    m_zeigt = true;
    int index = -1;
    if (m_daten->active() && (!m_daten->isEmpty() || m_daten->state() == DatasetState::Insert)) {
        const QVariant wert = m_daten->value(m_feld);
        // A null value ends the loop before its first step, so index stays -1 and the box shows
        // empty.
        for (int i = 0; !wert.isNull() && i < m_box->count(); ++i)
            if (m_box->itemData(i).toDouble() == wert.toDouble() || m_box->itemData(i) == wert)
                index = i;
    }
    m_box->setCurrentIndex(index);
    m_zeigt = false;
}

void Wertauswahl::waehlen(int index)
{
    if (m_zeigt || index < 0 || !m_daten->active())
        return;
    const QVariant wert = m_box->itemData(index);
    const bool geschrieben = TDatensatzleiste::ausfuehren([&] {
        // A row already in Insert or Edit takes the value without a second edit().
        if (m_daten->state() == DatasetState::Browse)
            m_daten->edit();
        m_daten->setValue(m_feld, wert);
        if (gewaehlt)
            gewaehlt(wert);
    });
    if (!geschrieben)
        anzeigen();
}
