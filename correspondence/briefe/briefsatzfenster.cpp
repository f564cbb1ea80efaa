/*
 * Runs the record handling shared by windows that edit a dataset row by row. einrichten() binds
 * the editors and connects the buttons; the record buttons, the new-row button and closing with a
 * pending edit all call uebernehmen() on the binding before they act on the row. These steps run
 * inside TDatensatzleiste::ausfuehren(), and its result decides whether neuClick() moves the focus
 * and whether done() closes the window.
 */
#include "correspondence/briefe/briefsatzfenster.h"

#include "core/common/gf.h"
#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "correspondence/briefe/briefseite.h"
#include "platform/db/dataset.h"

#include <QFontComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

// The window keeps a reference to daten, not a copy, so the dataset must outlive it.
Briefsatzfenster::Briefsatzfenster(kalvero::db::Dataset &daten, QWidget *parent)
    : QDialog(parent)
    , m_daten(daten)
    , m_bindung(new Feldbindung(&daten, this))
{ }

// Has to run before neuClick(), because m_name is null until then. Buttons are found by object
// name, and one that the .ui lacks is skipped.
void Briefsatzfenster::einrichten(QLineEdit &name, const QString &namensfeld, QFontComboBox &schrift,
    const QStringList &felder, const QString &hilfeseite)
{
    m_name = &name;
    m_bindung->binde(&name, namensfeld);
    briefseiteBinden(*m_bindung, *this, felder);
    schriftFuerAlleVerbinden(schrift, m_daten, felder);
    const QList<std::pair<QString, Datensatzknopf>> knoepfe { { u"btnVorher"_s, Datensatzknopf::Vorheriger },
        { u"btnNaechster"_s, Datensatzknopf::Naechster }, { u"btnLoeschen"_s, Datensatzknopf::Loeschen },
        { u"btnAbbrechen"_s, Datensatzknopf::Abbrechen },
        { u"btnUebernehmen"_s, Datensatzknopf::Uebernehmen } };
    for (const auto &[name, knopf] : knoepfe)
        if (auto *taste = findChild<QToolButton *>(name))
            connect(taste, &QToolButton::clicked, this, [this, knopf] {
                TDatensatzleiste::ausfuehren([&] {
                    m_bindung->uebernehmen();
                    datensatzknopfAusfuehren(m_daten, knopf);
                });
            });
    if (auto *neu = findChild<QPushButton *>(u"btnNeu"_s))
        connect(neu, &QPushButton::clicked, this, &Briefsatzfenster::neuClick);
    if (auto *schliessen = findChild<QToolButton *>(u"btnSchliessen"_s))
        connect(schliessen, &QToolButton::clicked, this, &QDialog::accept);
    if (auto *hilfe = findChild<QToolButton *>(u"btnHilfe"_s))
        connect(hilfe, &QToolButton::clicked, this, [hilfeseite] {
            if (GF)
                GF->hilfeaufruf(hilfeseite);
        });
    if (GF)
        GF->translation(this);
}

void Briefsatzfenster::neuClick()
{
    if (TDatensatzleiste::ausfuehren([this] {
            m_bindung->uebernehmen();
            m_daten.append();
        }))
        m_name->setFocus();
}

void Briefsatzfenster::done(int ergebnis)
{
    // accept() and reject() both end here, so Escape saves a pending edit just as the close button
    // does. An inactive or browsing dataset has nothing to post and the window closes at once.
    if (m_daten.active() && m_daten.state() != DatasetState::Browse && !TDatensatzleiste::ausfuehren([this] {
            m_bindung->uebernehmen();
            m_daten.post();
        }))
        return;
    QDialog::done(ergebnis);
}
