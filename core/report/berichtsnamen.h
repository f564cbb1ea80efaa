#pragma once

#include <QString>
#include <QStringList>

// The reports the program's windows offer, named as their templates (the file name without
// the extension). The windows take their names from here, and a test lays out every name of
// alle() from the shipped templates, so no window can offer a report that does not ship.
namespace berichtsnamen {

// Contact lists.
inline const QString kontaktliste = QStringLiteral("Kontaktliste");
inline const QString geburtstagsliste = QStringLiteral("Geburtstagsliste");
inline const QString akquisitionsliste = QStringLiteral("Akquisitionsliste");
inline const QString kontakteGespraeche = QStringLiteral("KontakteGespraeche");
inline const QString wiedervorlagenliste = QStringLiteral("Wiedervorlagenliste");
inline const QString wvListeNachBetreuer = QStringLiteral("WVListeNachBetreuer");
inline const QString wvListeMitLetzterNotiz = QStringLiteral("WVListeMitLetzterNotiz");

// The contact list's built-in print layouts: the label sheets, then the list.
const QStringList &kontaktlistenLayouts();

// The contract window: statements of the contract, and order forms of its securities tab.
const QStringList &vertragsberichte();
const QStringList &auftragsformulare();
// The order form proposed for the institute "DB" (any other gets the first of auftragsformulare).
inline const QString wertpapierauftrag = QStringLiteral("Wertpapierauftrag");

// Product keys.
inline const QString produktschluessel = QStringLiteral("Produktschluessel");
inline const QString berechnungsformeln = QStringLiteral("Berechnungsformeln");

// Contract statements and lists.
inline const QString abrechnungsbogen = QStringLiteral("Abrechnungsbogen");
inline const QString analyseStornohaftung = QStringLiteral("AnalyseStornohaftung");
inline const QString meldepflichtWertpapier = QStringLiteral("MeldepflichtWertpapier");
inline const QString meldepflichtKredit = QStringLiteral("MeldepflichtKredit");
const QStringList &meldepflichtBerichte();
// The booking control, one report per page.
inline const QString verbuchungskontrolle = QStringLiteral("Verbuchungskontrolle");
inline const QString einnahmen = QStringLiteral("Einnahmen");
inline const QString listeVerbuchte = QStringLiteral("ListeVerbuchte");
inline const QString statistikVerbuchte = QStringLiteral("StatistikVerbuchte");
inline const QString focusStatistik = QStringLiteral("FocusStatistik");
// The contract evaluations: the top panel's report box, then the monthly statistic's report.
const QStringList &auswertungsberichte();
inline const QString matrixMonatssummen = QStringLiteral("MatrixMonatssummen");
// The analysis of every contract with its contact.
inline const QString berichtAbschluss = QStringLiteral("BerichtAbschluss");
// The sales analysis: the report box of its first page, then the customers' report.
const QStringList &umsatzanalyseBerichte();
inline const QString umsatzNachKunden = QStringLiteral("UmsatzNachKunden");
// The target planning.
inline const QString planung = QStringLiteral("Planung");

// The portfolio evaluation, one report per position page.
const QStringList &depotauswertungen();

// Invoices and the cash book.
const QStringList &rechnungsberichte();
inline const QString kassenbuch = QStringLiteral("Kassenbuch");
// Open and overdue items with the dunning letters ("UeberfaelligePosten" first, proposed), and
// the invoice lists ("Rechnungsliste" first, proposed).
inline const QString offenePosten = QStringLiteral("OffenePosten");
const QStringList &ueberfaelligeBerichte();
const QStringList &rechnungslisten();

// Appointments and tasks.
inline const QString termine = QStringLiteral("Termine");
inline const QString einzeltermin = QStringLiteral("Einzeltermin");
inline const QString aufgaben = QStringLiteral("Aufgaben");
inline const QString today = QStringLiteral("Today");

// The mail reader's print of one mail.
inline const QString email = QStringLiteral("Email");

// The letter editor's layouts, in the order of its list (the first is proposed).
const QStringList &briefvorlagen();

// The scan window: the scanned pages, one per PDF page (data source "scanseiten", field Datei).
inline const QString pdfMehrseitig = QStringLiteral("PDFmehrseitig");

// The mail merge's built-in layouts: the serial letter, then the label sheets it shares with
// the contact list.
const QStringList &serienbriefLayouts();

// Every name above, each once.
const QStringList &alle();

} // namespace berichtsnamen
