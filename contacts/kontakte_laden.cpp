#include "contacts/kontakte_laden.h"

#include "contacts/kontaktbearbeitung.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/records/kontaktregeln.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QDir>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;
using kalvero::db::QueryDataset;

namespace {

const QString neuerKontakt = u"NEU"_s;

// Replaces a detail list's statement and opens it. Closing runs the list's own close rule,
// which saves a pending row of it; a failure there passes to the caller.
void laden(QueryDataset *daten, const QString &sql, const QVariantMap &parameter)
{
    daten->close();
    daten->setSql(sql);
    daten->clearParams();
    for (auto it = parameter.cbegin(); it != parameter.cend(); ++it)
        daten->setParam(it.key(), it.value());
    daten->open();
}

// The lists of the correspondence tabs: a failing load leaves the list empty and is not an
// error of the reload (the tab shows nothing rather than stopping the other lists).
void ladenOderLeeren(QueryDataset *daten, const QString &sql, const QVariantMap &parameter)
{
    try {
        laden(daten, sql, parameter);
    } catch (const std::exception &) {
        daten->close();
    }
}

// An archive reference names one folder below the archive root; a stored value that would
// lead elsewhere (a path, "..") is not used as a folder.
bool sichererOrdnername(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/')
        && !name.contains(u'\\');
}

} // namespace

QString Kontaktlader::alleDepotwerte()
{
    return u"[alle Werte anzeigen]"_s;
}

Kontaktlader::Kontaktlader(QObject *parent)
    : QObject(parent)
    , m_queryNavi(new QueryDataset(DM2->ADOConnection1, this))
    , m_queryMailings(new QueryDataset(DM2->ADOConnection1, this))
    , m_queryTelefonate(new QueryDataset(DM2->ADOConnection1, this))
{
    m_queryNavi->setObjectName(u"queryNavi"_s);
    // Sorted by the dataset rather than by the statement, so the navigator reads its rows in
    // pages: it holds every contact.
    m_queryNavi->setSql(u"SELECT Referenz, Nachname, Vorname FROM stamm"_s);
    m_queryNavi->setSort(u"Nachname, Vorname"_s);
    m_queryNavi->setReadOnly(true);
    m_queryMailings->setObjectName(u"queryMailings"_s);
    m_queryMailings->setSql(u"SELECT * FROM Mailings WHERE Referenz = :PReferenz"_s);
    m_queryTelefonate->setObjectName(u"queryTelefonate"_s);
    m_queryTelefonate->setSql(u"SELECT * FROM AnrufProtokoll WHERE Kundennummer = :Kundennummer"_s);
    // Every save of the contact, by the window or by a rule that saves it first, asks for the
    // row's values before it writes them.
    connect(DM2->tablestamm, &kalvero::db::Dataset::updateRecord, this, &Kontaktlader::neueZeileFesthalten);
}

Kontaktlader::~Kontaktlader() = default;

void Kontaktlader::kontaktSichern()
{
    auto *stamm = DM2->tablestamm;
    if (!stamm->active() || stamm->state() == DatasetState::Browse)
        return;
    if (!stamm->modified()) {
        // Viewing a contact never stamps it. A new row stays for the user to fill in or
        // cancel: its mandatory surname is typed after the row exists.
        if (stamm->state() == DatasetState::Edit)
            stamm->cancel();
        return;
    }
    stamm->post();
}

void Kontaktlader::unberuehrteNeueZeileVerwerfen()
{
    auto *stamm = DM2->tablestamm;
    if (stamm->active() && stamm->state() == DatasetState::Insert && !stamm->modified())
        stamm->cancel();
}

void Kontaktlader::neueZeileFesthalten()
{
    // The shown statement names one contact by its key; a new contact is saved under the key
    // its new-record rule gave it, so the statement names that key before the save reads the
    // row again. The new contact is then the current one.
    auto *stamm = DM2->tablestamm;
    if (stamm->state() != DatasetState::Insert)
        return;
    const QVariant schluessel = stamm->value(u"Referenz"_s);
    if (schluessel.isNull())
        return;
    stamm->setParam(u"PReferenz"_s, schluessel);
    pw().aktuelleReferenz = kalvero::db::formatKey(schluessel.toDouble());
}

void Kontaktlader::naviOeffnen()
{
    // The data module may have been connected anew since the window was made.
    if (m_queryNavi->connection() != DM2->ADOConnection1) {
        m_queryNavi->setConnection(DM2->ADOConnection1);
        m_queryMailings->setConnection(DM2->ADOConnection1);
        m_queryTelefonate->setConnection(DM2->ADOConnection1);
    }
    if (!m_queryNavi->active())
        m_queryNavi->open();
}

void Kontaktlader::belegholen()
{
    Programmwerte &werte = pw();
    const bool neu = werte.aktuelleReferenz == neuerKontakt;
    // Loading another contact leaves a new row that holds nothing typed.
    unberuehrteNeueZeileVerwerfen();
    kontaktSichern();
    naviOeffnen();

    if (werte.aktuelleReferenz.isEmpty() || neu) {
        m_queryNavi->first();
        werte.aktuelleReferenz = m_queryNavi->isEmpty()
            ? QString()
            : kalvero::db::formatKey(m_queryNavi->field(u"Referenz"_s).asDouble());
    }
    const bool anfuegen = neu || werte.aktuelleReferenz.isEmpty();

    bool zahl = false;
    const double schluessel = werte.aktuelleReferenz.trimmed().toDouble(&zahl);
    auto *stamm = DM2->tablestamm;
    stamm->close();
    stamm->setSql(u"SELECT * FROM stamm WHERE Referenz = :PReferenz"_s);
    // A key that is no number names no contact: the dataset opens without rows.
    stamm->setParam(u"PReferenz"_s, zahl ? QVariant(schluessel) : QVariant(QMetaType(QMetaType::Double)));
    stamm->open();

    // Positioning the navigator means counting the contacts before this one in name order;
    // it is done when a navigator button needs it, not on every load.
    m_naviSchluessel = zahl ? QVariant(schluessel) : QVariant();
    emit geoeffnet();
    if (anfuegen)
        stamm->append();
    emit geladen();
}

void Kontaktlader::naviPositionieren()
{
    naviOeffnen();
    if (m_naviSchluessel.isNull())
        return;
    const double schluessel = m_naviSchluessel.toDouble();
    m_naviSchluessel.clear();
    // After a navigator button the navigator already stands on the loaded contact.
    if (!m_queryNavi->isEmpty() && m_queryNavi->field(u"Referenz"_s).asDouble() == schluessel)
        return;
    if (!naviAuf(schluessel)) {
        // Contacts made since the navigator was opened join it now.
        m_queryNavi->requery();
        naviAuf(schluessel);
    }
}

bool Kontaktlader::naviAuf(double schluessel)
{
    // The locate searches the table as it is now, but positions in the rows read at the last
    // (re)query: for a contact added since then it may land on a neighbour.
    return m_queryNavi->locate(u"Referenz"_s, schluessel)
        && m_queryNavi->field(u"Referenz"_s).asDouble() == schluessel;
}

double Kontaktlader::referenz() const
{
    auto *stamm = DM2->tablestamm;
    if (!stamm->active() || (stamm->isEmpty() && stamm->state() != DatasetState::Insert))
        return 0;
    return stamm->field(u"Referenz"_s).asDouble();
}

QStringList Kontaktlader::kalkstatus(Reiter reiter, bool erledigteWiedervorlagen)
{
    auto *stamm = DM2->tablestamm;
    const bool keinKontakt = !stamm->active() || (stamm->isEmpty() && stamm->state() == DatasetState::Browse);
    // Without a saved contact (none shown, or a new one not saved yet: it reads 0) every list
    // opens on a key no row has, so its grid shows its titled columns and no other contact's rows.
    const double ref = referenz();
    const bool gespeichert = ref != 0;
    if (keinKontakt)
        // The lists of the other tabs are loaded when their tab is shown.
        for (QueryDataset *liste : { DM2->tableletter2, DM2->tablekundenemail, DM2->tablekundenemailE,
                 m_queryMailings, m_queryTelefonate })
            liste->close();
    const QVariantMap nachReferenz { { u"Referenz"_s, listenschluessel() } };
    const QVariantMap nachKundennummer { { u"Kundennummer"_s,
        gespeichert ? QVariant(kalvero::db::formatKey(ref)) : QVariant(QMetaType(QMetaType::QString)) } };
    QStringList depotnamen;

    laden(DM2->tablegespr,
        u"SELECT * FROM TermineNeu WHERE Referenz = :Referenz AND TerminArt = 2 ORDER BY Beginn DESC"_s,
        nachReferenz);
    laden(DM2->tablewiedervorlagen,
        u"SELECT * FROM TermineNeu WHERE Referenz = :Referenz AND TerminArt = 1%1"
        " ORDER BY TerminErledigt, Beginn"_s.arg(
            erledigteWiedervorlagen ? QString() : u" AND TerminErledigt IS NULL"_s),
        nachReferenz);
    DM2->tablewiedervorlagen->first();
    laden(DM2->tableabschl, u"SELECT * FROM abschl WHERE Referenz = :Referenz ORDER BY Datum DESC"_s,
        nachReferenz);
    laden(DM2->tableleistungen,
        u"SELECT * FROM leistungen WHERE Referenz = :Referenz ORDER BY %1"_s.arg(
            DM2->ADOConnection1->quoteIdentifier(u"Key"_s)),
        nachReferenz);
    if (gespeichert)
        leistungsspiegelAnlegen(ref);
    depotsLaden(QString());
    laden(DM2->querydepnam,
        u"SELECT DISTINCT DepotName FROM depot WHERE Referenz = :Referenz ORDER BY DepotName"_s,
        nachReferenz);
    for (DM2->querydepnam->first(); !DM2->querydepnam->eof(); DM2->querydepnam->next()) {
        const QString name = DM2->querydepnam->field(u"DepotName"_s).asString();
        if (!name.isEmpty())
            depotnamen.append(name);
    }
    DM2->querydepnam->first();
    if (gespeichert)
        rechnungsertragAuffrischen(ref);

    if (reiter == Reiter::Briefe)
        ladenOderLeeren(DM2->tableletter2,
            u"SELECT * FROM Letter WHERE Referenz = :Referenz ORDER BY ID DESC"_s, nachReferenz);
    m_archivordner.clear();
    if (!keinKontakt) {
        if (reiter == Reiter::Dokumente)
            archivreferenzSicherstellen(ref);
        const QString archivreferenz = stamm->field(u"ArchivReferenz"_s).asString();
        if (sichererOrdnername(archivreferenz)) {
            m_archivordner = pw().archivpfad + archivreferenz;
            kontaktordnerAnlegen(pw().archivpfad, archivreferenz);
        }
    }
    if (reiter == Reiter::Emails) {
        ladenOderLeeren(DM2->tablekundenemail,
            u"SELECT * FROM Email WHERE Kundennummer = :Kundennummer ORDER BY gesendetUhrzeit DESC"_s,
            nachKundennummer);
        ladenOderLeeren(DM2->tablekundenemailE,
            u"SELECT * FROM EmailEingang WHERE Kundennummer = :Kundennummer ORDER BY EmailEmpfangenUhrzeit DESC"_s,
            nachKundennummer);
    }
    if (reiter == Reiter::Mailings) {
        try {
            m_queryMailings->close();
            m_queryMailings->setParam(u"PReferenz"_s, listenschluessel());
            m_queryMailings->setSort(u"Datum DESC"_s);
            m_queryMailings->open();
        } catch (const std::exception &) {
            m_queryMailings->close();
        }
    }
    if (reiter == Reiter::Telefonate)
        laden(m_queryTelefonate,
            u"SELECT * FROM AnrufProtokoll WHERE Kundennummer = :Kundennummer ORDER BY DatumUhrzeit DESC"_s,
            nachKundennummer);
    return depotnamen;
}

QVariant Kontaktlader::listenschluessel() const
{
    const double ref = referenz();
    return ref != 0 ? QVariant(ref) : QVariant(QMetaType(QMetaType::Double));
}

void Kontaktlader::depotsLaden(const QString &depotname)
{
    QVariantMap parameter { { u"Referenz"_s, listenschluessel() } };
    QString bedingung;
    if (!depotname.isEmpty() && depotname != alleDepotwerte()) {
        bedingung = u" AND DepotName = :DepotName"_s;
        parameter.insert(u"DepotName"_s, depotname);
    }
    const QString ordnung = u" ORDER BY DepotName, Kursfaktor DESC, WKN, Kaufdatum"_s;
    laden(DM2->tabledepotwert,
        u"SELECT * FROM depot WHERE Referenz = :Referenz AND Verkaufdatum IS NULL"_s + bedingung + ordnung,
        parameter);
    laden(DM2->tabledepbew, u"SELECT * FROM depot WHERE Referenz = :Referenz"_s + bedingung + ordnung,
        parameter);
}

void Kontaktlader::rechnungsertragAuffrischen(double ref)
{
    auto *ertrag = DM2->queryErtragR;
    laden(ertrag,
        u"SELECT SUM(Nettosumme) AS ErtragRechnung FROM Rechnung WHERE Kundennummer = :Kundennummer"_s,
        { { u"Kundennummer"_s, ref } });
    const double summe = ertrag->field(u"ErtragRechnung"_s).asDouble();
    ertrag->close();

    // Without invoices the stored figures stay as they are.
    if (summe != 0)
        kennzahlenSchreiben(*DM2->tablestamm, *DM2->ADOConnection1, { { u"ErtragRechnung"_s, summe } });
}

void Kontaktlader::archivreferenzSicherstellen(double ref)
{
    auto *stamm = DM2->tablestamm;
    if (ref == 0 || stamm->state() != DatasetState::Browse
        || !stamm->field(u"ArchivReferenz"_s).asString().isEmpty())
        return;
    try {
        if (!GF->archivreferenzholen(kalvero::db::formatKey(ref)).isEmpty())
            stamm->refresh();
    } catch (const std::exception &) {
        // The documents tab then shows no folder; the contact itself is unaffected.
    }
}

void Kontaktlader::leistungsspiegelAnlegen(double ref)
{
    auto *leistungen = DM2->tableleistungen;
    if (!DM2->tablestamm->field(u"Leistungsspiegel"_s).asBool() || !leistungen->isEmpty())
        return;
    auto *arten = DM2->tableLeistungsart;
    if (!arten->active())
        arten->open();
    QList<QPair<QVariant, QVariant>> benutzt;
    for (arten->first(); !arten->eof(); arten->next())
        if (arten->field(u"benutzen"_s).asBool())
            benutzt.append({ arten->value(u"Key"_s), arten->value(u"Leistungsart"_s) });
    for (const auto &[schluessel, art] : benutzt) {
        leistungen->append();
        if (leistungen->field(u"Referenz"_s).isNull())
            leistungen->setValue(u"Referenz"_s, ref);
        leistungen->setValue(u"Key"_s, schluessel);
        leistungen->setValue(u"Leistungsart"_s, art);
        leistungen->setValue(u"Status"_s, u"5) fragen"_s);
        leistungen->setValue(u"Statusdatum"_s, QDateTime(kalvero::Clock::today(), QTime(0, 0)));
        leistungen->post();
    }
    if (!benutzt.isEmpty())
        leistungen->first();
}
