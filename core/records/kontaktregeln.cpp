#include "core/records/kontaktregeln.h"

#include "contacts/adressebild.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/common/textroutinen.h"
#include "core/records/geburtstag.h"
#include "core/records/kontaktindex.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemaddl.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;

namespace {

const QString zaehlertabelle = u"Schluesselzaehler"_s;

// Nobody alive was born this many years ago; such a date is a typing error (0019 for 2019).
constexpr int aeltestesAlter = 150;

void setzeAlle(Dataset &stamm, std::initializer_list<QString> spalten, const QVariant &wert)
{
    for (const QString &spalte : spalten)
        stamm.setValue(spalte, wert);
}

QString text(const Dataset &stamm, const QString &spalte)
{
    return stamm.value(spalte).toString();
}

QDate datum(const Dataset &stamm, const QString &spalte)
{
    return stamm.value(spalte).toDateTime().date();
}

void laenderVorgeben(Dataset &stamm)
{
    if (text(stamm, u"Laenderkuerzel"_s).isEmpty())
        stamm.setValue(u"Laenderkuerzel"_s, u"DE"_s);
    if (text(stamm, u"Land"_s).isEmpty())
        stamm.setValue(u"Land"_s, u"Deutschland"_s);
}

// A birth date after today becomes today, with the message that asks the user to check it.
// Returns the (corrected) date.
QDate geburtsdatumBegrenzen(Dataset &stamm, const QString &spalte, const QDate &heute, const QString &meldung)
{
    const QDate geburt = datum(stamm, spalte);
    if (!geburt.isValid() || geburt <= heute)
        return geburt;
    stamm.setValue(spalte, QDateTime(heute, QTime(0, 0)));
    meldungen().error(meldung);
    return heute;
}

void geburtsdatenSetzen(Dataset &stamm, const QDate &heute)
{
    const QDate geburt = geburtsdatumBegrenzen(stamm, u"Geburtsdatum"_s, heute,
        u"Das eingegebene Geburtsdatum lag in der Zukunft und wurde sicherheitshalber auf das Tagesdatum "
        "zurückgesetzt, bitte prüfen."_s);
    if (geburt.isValid())
        stamm.setValue(u"Alter"_s, lebensalter(geburt, heute));
    geburtsdatumBegrenzen(stamm, u"GebDatLebenspartner"_s, heute,
        u"Das eingegebene Geburtsdatum des Lebenspartners lag in der Zukunft und wurde sicherheitshalber auf "
        u"das "
        "Tagesdatum zurückgesetzt, bitte prüfen."_s);
}

void namenTrimmen(Dataset &stamm)
{
    for (const QString &spalte : { u"Nachname"_s, u"Vorname"_s })
        if (!stamm.value(spalte).isNull())
            stamm.setValue(spalte, text(stamm, spalte).trimmed());
}

// The address form: a letter goes to "Herrn Meier"; only the exact word is meant.
void anredeAnpassen(Dataset &stamm)
{
    if (text(stamm, u"Anrede"_s) == u"Herr"_s)
        stamm.setValue(u"Anrede"_s, u"Herrn"_s);
}

void deckungsbeitragRechnen(Dataset &stamm)
{
    const auto betrag = [&](const QString &spalte) { return stamm.value(spalte).toDouble(); };
    stamm.setValue(u"Deckungsbeitrag"_s,
        betrag(u"Ertrag"_s) - betrag(u"KostenVermittler"_s) + betrag(u"ErtragRechnung"_s)
            - betrag(u"Kosten"_s));
}

// A stored reference names a folder directly below the archive only when it is one plain name;
// anything else (an old value with a path in it) is never touched.
bool istOrdnername(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/')
        && !name.contains(QChar(0));
}

void umzugVerweigert(const QString &archivpfad, const QString &alt, const QString &neu, const QString &grund,
    const std::shared_ptr<QSet<QString>> &gewarnt)
{
    if (gewarnt) {
        const QString ordner = archivpfad + alt;
        if (gewarnt->contains(ordner))
            return;
        gewarnt->insert(ordner);
    }
    meldungen().warning(
        u"Der Archivordner „%1“ konnte nicht in „%2“ umbenannt werden, %3. Die Dokumente "
        "bleiben im bisherigen Ordner, und der Kontakt verweist weiter darauf."_s.arg(alt, neu, grund));
}

// The new archive reference, and the folder move it asks for. When the old folder exists but
// cannot become the new one, the contact keeps the old reference, so it still finds its
// documents, and the user is told.
std::optional<Archivumzug> archivReferenzSetzen(Dataset &stamm, const Kontaktumgebung &umgebung)
{
    const QString &archivpfad = umgebung.archivpfad;
    kalvero::db::Field &feld = stamm.field(u"ArchivReferenz"_s);
    const QString neu = archivReferenz(text(stamm, u"Nachname"_s), text(stamm, u"Vorname"_s),
        stamm.value(u"Referenz"_s).toDouble(), feld.size() > 0 ? feld.size() : 100);
    const QString gespeichert = feld.oldValue().toString();
    if (neu == gespeichert)
        return std::nullopt;
    feld.setValue(neu);
    if (archivpfad.isEmpty())
        return std::nullopt;

    const QDir archiv(archivpfad);
    Archivumzug umzug { archivpfad, {}, neu, umgebung.gewarnt };
    if (!istOrdnername(gespeichert) || gespeichert == neu || !QFileInfo(archiv.filePath(gespeichert)).isDir())
        return umzug;
    if (QFileInfo::exists(archiv.filePath(neu))) {
        feld.setValue(gespeichert);
        umzugVerweigert(archivpfad, gespeichert, neu, u"weil es einen Ordner dieses Namens schon gibt"_s,
            umgebung.gewarnt);
        return std::nullopt;
    }
    if (!QFileInfo(archivpfad).isWritable()) {
        feld.setValue(gespeichert);
        umzugVerweigert(
            archivpfad, gespeichert, neu, u"weil die Rechte im Archivordner fehlen"_s, umgebung.gewarnt);
        return std::nullopt;
    }
    umzug.alt = gespeichert;
    return umzug;
}

void aenderungVermerken(Dataset &stamm, const Kontaktumgebung &umgebung)
{
    stamm.setValue(u"DatumGeaendert"_s, umgebung.jetzt);
    stamm.setValue(u"BenutzerGeaendert"_s, umgebung.benutzer);
}

void telefonnummernEintragen(Dataset &stamm, Kontaktindexpuffer *puffer)
{
    const QList<Telefoneintrag> eintraege
        = kontakttelefone([&](const QString &spalte) { return stamm.value(spalte); });
    if (puffer)
        puffer->telefoneMerken(eintraege);
    else
        telefonnummernRegistrieren(*stamm.connection(), eintraege);
}

// The plain-text copy that searches read; taken from the stored note values, so it is right
// whichever window (or none) edited them.
void bemerkungTextSetzen(Dataset &stamm)
{
    stamm.setValue(u"BemerkungText"_s,
        notizKlartext(text(stamm, u"BemerkungenFamilie"_s)) + u"\r\n"_s
            + notizKlartext(text(stamm, u"BemerkungenAllgemein"_s)));
}

void archivordnerNachziehen(Dataset &stamm, const Archivumzug &umzug)
{
    QDir archiv(umzug.archivpfad);
    // An archive that is not there (an unreachable file store) is never created from here.
    if (!archiv.exists())
        return;
    if (!umzug.alt.isEmpty() && !archiv.rename(umzug.alt, umzug.neu)) {
        // The folder was in use or changed since the check: the contact goes back to it.
        stamm.connection()->exec(u"UPDATE stamm SET ArchivReferenz = :alt WHERE Referenz = :referenz"_s,
            { { u"alt"_s, umzug.alt }, { u"referenz"_s, stamm.value(u"Referenz"_s).toDouble() } });
        stamm.refresh();
        umzugVerweigert(
            umzug.archivpfad, umzug.alt, umzug.neu, u"weil er gerade benutzt wird"_s, umzug.gewarnt);
        return;
    }
    // A folder that cannot be made now is made at the next change of the reference; the save
    // itself stands.
    kontaktordnerAnlegen(umzug.archivpfad, umzug.neu);
}

// Name and colour of the contact's staff member, as the lists and the contact's new follow-ups
// show them; a staff number without a staff row leaves them as they are.
void betreuerUebernehmen(Dataset &stamm, Betreuerliste *liste)
{
    const QVariant personalnummer = stamm.value(u"Personalnummer"_s);
    const auto betreuer = liste ? liste->angaben(*stamm.connection(), personalnummer)
                                : betreuerangaben(*stamm.connection(), personalnummer);
    if (!betreuer)
        return;
    stamm.setValue(u"PNachname"_s, betreuer->nachname);
    stamm.setValue(u"PVorname"_s, betreuer->vorname);
    stamm.setValue(u"PFarbe"_s, betreuer->farbe);
}

} // namespace

bool kontaktordnerAnlegen(const QString &archivpfad, const QString &archivReferenz)
{
    const QDir archiv(archivpfad);
    if (archivpfad.isEmpty() || !archiv.exists() || !istOrdnername(archivReferenz))
        return false;
    return archiv.exists(archivReferenz) || archiv.mkdir(archivReferenz);
}

QList<Telefoneintrag> kontakttelefone(const Kontaktwert &wert)
{
    const auto feld = [&](const QString &spalte) { return wert(spalte).toString(); };
    const QString referenz = kalvero::db::formatKey(wert(u"Referenz"_s).toDouble());
    const QString vorname = feld(u"Vorname"_s);
    const QString nachname = feld(u"Nachname"_s);
    QList<Telefoneintrag> eintraege;
    for (const QString &spalte :
        { u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s, u"TelefonAuto"_s, u"Telefax"_s })
        eintraege.append({ feld(spalte), referenz, vorname, nachname, {} });
    eintraege.append({ feld(u"TelefonMobilLebenspartner"_s), referenz, feld(u"VornameLebenspartner"_s),
        feld(u"NachnameLebenspartner"_s), {} });
    return eintraege;
}

Kontaktumgebung programmumgebung()
{
    static const auto gewarnt = std::make_shared<QSet<QString>>();
    return { kalvero::Clock::now(), pw().angemeldeterbenutzer, pw().archivpfad, gewarnt };
}

void schluesselzaehlerSicherstellen(Connection &db)
{
    if (db.tableExists(zaehlertabelle))
        return;
    const kalvero::db::TableInfo *tabelle = kalvero::schema::mainCatalogue().findTable(zaehlertabelle);
    const kalvero::schema::SchemaCatalogue nurZaehler({ *tabelle }, {}, {}, {}, {});
    // Another workstation may create it at the same moment; then its table serves.
    db.tryStep([&] {
        for (const QString &anweisung : kalvero::schema::createStatements(nurZaehler, db.dialect()))
            db.exec(anweisung);
    });
}

double neueKontaktreferenz(Connection &db)
{
    const QVariantMap tabelle { { u"tabelle"_s, u"stamm"_s } };
    double referenz = 0;
    // The counter row is locked by the UPDATE until the commit, so a second workstation waits
    // and then counts on from this key. The highest stored key is the floor, so databases from
    // before the counter, and rows that came in by import, continue without a clash.
    db.transaction([&] {
        db.exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:tabelle, 0)"
                " ON CONFLICT (Tabelle) DO NOTHING"_s,
            tabelle);
        referenz
            = db.scalar(
                    u"UPDATE Schluesselzaehler SET Wert = (CASE WHEN Wert >= %1 THEN Wert ELSE %1 END) + 1"
                    " WHERE Tabelle = :tabelle RETURNING Wert"_s.arg(
                        u"(SELECT COALESCE(MAX(Referenz), 0) FROM stamm)"_s),
                    tabelle)
                  .toDouble();
    });
    return referenz;
}

double beraterStundensatz(Connection &db)
{
    return db.scalar(u"SELECT FBStundensatz FROM sysdat"_s).toDouble();
}

void kontaktVorbelegen(Dataset &stamm, double referenz, const Kontaktumgebung &umgebung, double stundensatz)
{
    stamm.setValue(u"Referenz"_s, referenz);
    setzeAlle(stamm,
        { u"Anredeschluessel"_s, u"GSchluessel"_s, u"ZaStLimitEUR"_s, u"ZaStLimitdbbauEUR"_s,
            u"ZaStLimitAndereEUR"_s, u"Alter"_s, u"Zahlungsbedingung"_s, u"KundenklasseFarbe"_s,
            u"Bankleitzahl"_s, u"VbKto01BLZ"_s, u"VbKto02BLZ"_s, u"VbKto03BLZ"_s, u"VbKto04BLZ"_s,
            u"VbKto05BLZ"_s, u"Jahresbruttoeinkommen"_s, u"JahresbruttoeinkommenPartner"_s,
            u"Jahresnettoeinkommen"_s, u"JahresnettoeinkommenPartner"_s, u"BLZ"_s, u"Filialnummer"_s,
            u"Ertrag"_s, u"Kosten"_s, u"Deckungsbeitrag"_s, u"ZuVersteuerndesEinkommen"_s,
            u"ZuVersteuerndesEinkommenPartner"_s, u"Kirchensteuersatz"_s, u"KirchensteuersatzPartner"_s,
            u"KostenVermittler"_s, u"ErtragRechnung"_s, u"BankleitzahlDepot"_s, u"Stundensatz"_s,
            u"Latitude"_s, u"Longitude"_s, u"kmLuftlinie"_s, u"Kilometer"_s, u"PFarbe"_s },
        0);
    setzeAlle(stamm,
        { u"Adressbuch"_s, u"NVBescheinigung"_s, u"EVDaten"_s, u"EVDatenabgelehnt"_s,
            u"NichtInListeAnzeigen"_s, u"KeinNewsletter"_s, u"PEB"_s, u"verstorben"_s,
            u"verstorbenLebenspartner"_s, u"BTarif"_s, u"BTarifLebenspartner"_s },
        false);
    setzeAlle(stamm,
        { u"Umsatzsteuerausweis"_s, u"ExportOutlook"_s, u"Leistungsspiegel"_s, u"GebKal"_s,
            u"GebKalPartner"_s, u"GebKalKinder"_s },
        true);
    setzeAlle(stamm, { u"KontaktErhVon"_s, u"KundenklasseText"_s }, u"nicht gewählt"_s);
    setzeAlle(stamm, { u"Staatsangehoerigkeit"_s, u"StaatsangehoerigkeitPartner"_s }, u"deutsch"_s);
    stamm.setValue(u"Laenderkuerzel"_s, u"DE"_s);
    stamm.setValue(u"Land"_s, u"Deutschland"_s);
    // The customer group and the staff row that the connect guarantees to exist.
    stamm.setValue(u"KDGROUP"_s, u"Kalvero"_s);
    stamm.setValue(u"Kontaktverbund"_s, u"[-]"_s);
    stamm.setValue(u"Personalnummer"_s, 1000);
    betreuerUebernehmen(stamm, umgebung.betreuer.get());
    setzeAlle(stamm, { u"DatumNeu"_s, u"DatumGeaendert"_s }, umgebung.jetzt);
    setzeAlle(stamm, { u"BenutzerNeu"_s, u"BenutzerGeaendert"_s }, umgebung.benutzer);
    if (stundensatz > 0)
        stamm.setValue(u"Stundensatz"_s, stundensatz);
}

int lebensalter(const QDate &geburt, const QDate &heute)
{
    int jahre = heute.year() - geburt.year();
    if (heute < geburtstagImJahr(geburt, heute.year()))
        --jahre;
    return qMax(jahre, 0);
}

QString archivReferenz(const QString &nachname, const QString &vorname, double referenz, int hoechstlaenge)
{
    const QString schluessel = u'_' + kalvero::db::formatKey(referenz).remove(u' ');
    QString name = StripSonderzeichen(nachname) + u'_' + StripSonderzeichen(vorname);
    name.truncate(qMax(hoechstlaenge - schluessel.size(), qsizetype(0)));
    return name + schluessel;
}

QString notizKlartext(const QString &notiz)
{
    if (!Qt::mightBeRichText(notiz))
        return notiz;
    QTextDocument dokument;
    dokument.setHtml(notiz);
    return dokument.toPlainText();
}

void kontaktPruefen(Dataset &stamm, const QDate &heute)
{
    if (text(stamm, u"Nachname"_s).trimmed().isEmpty())
        throw kalvero::db::ValidationError(
            u"Bitte geben Sie einen Nachnamen ein; ohne Nachnamen kann der Kontakt nicht gespeichert werden."_s);
    const QDate grenze = heute.addYears(-aeltestesAlter);
    for (const auto &[spalte, wessen] : { std::pair { u"Geburtsdatum"_s, QString() },
             std::pair { u"GebDatLebenspartner"_s, u" des Lebenspartners"_s } }) {
        const QDate geburt = datum(stamm, spalte);
        if (geburt.isValid() && geburt < grenze)
            throw kalvero::db::ValidationError(
                u"Das Geburtsdatum%1 (%2) liegt mehr als %3 Jahre zurück; bitte prüfen Sie die Eingabe."_s
                    .arg(wessen, geburt.toString(u"dd.MM.yyyy"_s), QString::number(aeltestesAlter)));
    }
}

std::optional<Archivumzug> kontaktVorDemSpeichern(Dataset &stamm, const Kontaktumgebung &umgebung)
{
    const QDate heute = umgebung.jetzt.date();
    kontaktPruefen(stamm, heute);
    laenderVorgeben(stamm);
    geburtsdatenSetzen(stamm, heute);
    namenTrimmen(stamm);
    anredeAnpassen(stamm);
    adressebilden(stamm);
    deckungsbeitragRechnen(stamm);
    std::optional<Archivumzug> umzug = archivReferenzSetzen(stamm, umgebung);
    aenderungVermerken(stamm, umgebung);
    telefonnummernEintragen(stamm, umgebung.indexpuffer.get());
    bemerkungTextSetzen(stamm);
    // The register follows the values about to be written, in the save's own transaction: a
    // save that fails leaves the old rows, and one commit serves both.
    const Kontaktwert wert = [&](const QString &spalte) { return stamm.value(spalte); };
    if (umgebung.indexpuffer)
        umgebung.indexpuffer->geburtstageMerken(*stamm.connection(), wert, heute, umgebung.betreuer.get());
    else
        geburtstageSchreiben(*stamm.connection(), wert, heute, umgebung.betreuer.get());
    return umzug;
}

void kontaktNachDemSpeichern(Dataset &stamm, const std::optional<Archivumzug> &umzug)
{
    if (umzug)
        archivordnerNachziehen(stamm, *umzug);
}

void kontaktVorDemLoeschen(Dataset &stamm)
{
    geburtstageLoeschen(*stamm.connection(), stamm.value(u"Referenz"_s).toDouble());
}
