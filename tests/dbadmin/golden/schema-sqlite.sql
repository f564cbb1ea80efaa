CREATE TABLE "stamm" (
    "referenz" REAL NOT NULL,
    "kundennummer" VARCHAR(25),
    "filialnummer" REAL,
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(40),
    "namenzeile2" VARCHAR(50),
    "namenzeile3" VARCHAR(50),
    "strassehausnr" VARCHAR(50),
    "plz" VARCHAR(5),
    "ort" VARCHAR(45),
    "land" VARCHAR(20),
    "anrede" VARCHAR(25),
    "titel" VARCHAR(20),
    "geburtsdatum" TEXT,
    "telefonprivat" VARCHAR(50),
    "telefongeschaeftlich" VARCHAR(50),
    "telefonauto" VARCHAR(50),
    "telefonmobil" VARCHAR(50),
    "telefax" VARCHAR(50),
    "internet" VARCHAR(50),
    "vbktonr1" VARCHAR(25),
    "vbktonr2" VARCHAR(25),
    "vbktonr3" VARCHAR(25),
    "vbktonr4" VARCHAR(25),
    "vbktonr5" VARCHAR(25),
    "wohnstatus" VARCHAR(20),
    "nachnamelebenspartner" VARCHAR(40),
    "vornamelebenspartner" VARCHAR(30),
    "gebdatlebenspartner" TEXT,
    "kind1" VARCHAR(30),
    "gebdatkind1" TEXT,
    "kind2" VARCHAR(30),
    "gebdatkind2" TEXT,
    "kind3" VARCHAR(30),
    "gebdatkind3" TEXT,
    "kind4" VARCHAR(30),
    "gebdatkind4" TEXT,
    "kind5" VARCHAR(30),
    "gebdatkind5" TEXT,
    "geschaeftsstelle" VARCHAR(20),
    "beruf" VARCHAR(50),
    "berufehepartner" VARCHAR(50),
    "bemerkungenfamilie" TEXT,
    "bemerkungenallgemein" TEXT,
    "arbeitgeber" VARCHAR(40),
    "arbeitgeberehepartner" VARCHAR(40),
    "anredeschluessel" REAL,
    "familienstand" VARCHAR(20),
    "geburtsname" VARCHAR(25),
    "laenderkuerzel" VARCHAR(5),
    "staatsangehoerigkeit" VARCHAR(20),
    "gschluessel" REAL,
    "reserve1" VARCHAR(25),
    "reserve2" VARCHAR(25),
    "reserve3" VARCHAR(25),
    "reserve4" VARCHAR(25),
    "reserve5" VARCHAR(25),
    "adressbuch" INTEGER DEFAULT FALSE,
    "betreuerdb" VARCHAR(40),
    "wphg_vom" TEXT,
    "risikoklasse" VARCHAR(3),
    "vbkto01name" VARCHAR(50),
    "vbkto02name" VARCHAR(50),
    "vbkto03name" VARCHAR(50),
    "vbkto04name" VARCHAR(50),
    "vbkto05name" VARCHAR(50),
    "email" VARCHAR(50),
    "kdgroup" VARCHAR(30),
    "suchmerkmale" VARCHAR(250),
    "zastlimiteur" REAL,
    "zastlimitdbbaueur" REAL,
    "zastlimitandereeur" REAL,
    "er" VARCHAR(1),
    "nvbescheinigung" INTEGER DEFAULT FALSE,
    "nvablaufdatum" TEXT,
    "evdaten" INTEGER DEFAULT FALSE,
    "evdatenabgelehnt" INTEGER DEFAULT FALSE,
    "legiart" VARCHAR(20),
    "ausstellungsdatum" TEXT,
    "behoerde" VARCHAR(50),
    "leginummer" VARCHAR(20),
    "legiart2" VARCHAR(20),
    "ausstellungsdatum2" TEXT,
    "behoerde2" VARCHAR(50),
    "leginummer2" VARCHAR(20),
    "alter" INTEGER,
    "kontakterham" TEXT,
    "kontakterhvon" VARCHAR(50),
    "adressebild" VARCHAR(255),
    "briefanrede1" VARCHAR(200),
    "zahlungsbedingung" INTEGER,
    "umsatzsteuerid" VARCHAR(20),
    "umsatzsteuerausweis" INTEGER DEFAULT FALSE,
    "schreibzeichen" VARCHAR(5),
    "email2" VARCHAR(50),
    "email3" VARCHAR(50),
    "sozialversicherungsnr" VARCHAR(50),
    "sozialversicherungsnrlp" VARCHAR(50),
    "kundenklassetext" VARCHAR(50),
    "kundenklassefarbe" INTEGER,
    "kontonummer" VARCHAR(50),
    "bank" VARCHAR(50),
    "bankleitzahl" REAL,
    "kontoinhaber" VARCHAR(50),
    "geburtsnamekunde" VARCHAR(40),
    "hochzeitsdatum" TEXT,
    "vbkto01blz" INTEGER,
    "vbkto02blz" INTEGER,
    "vbkto03blz" INTEGER,
    "vbkto04blz" INTEGER,
    "vbkto05blz" INTEGER,
    "vbkto01bank" VARCHAR(50),
    "vbkto02bank" VARCHAR(50),
    "vbkto03bank" VARCHAR(50),
    "vbkto04bank" VARCHAR(50),
    "vbkto05bank" VARCHAR(50),
    "güterstand" VARCHAR(50),
    "steuerklasse" VARCHAR(10),
    "steuerklassepartner" VARCHAR(10),
    "jahresbruttoeinkommen" REAL,
    "jahresbruttoeinkommenpartner" REAL,
    "jahresnettoeinkommen" REAL,
    "jahresnettoeinkommenpartner" REAL,
    "blz" REAL,
    "kundeseit" TEXT,
    "geburtsort" VARCHAR(30),
    "geburtsortpartner" VARCHAR(30),
    "steuernummer" VARCHAR(50),
    "steuernummerpartner" VARCHAR(50),
    "krankenkasse" VARCHAR(50),
    "krankenkassepartner" VARCHAR(50),
    "krankenkassenr" VARCHAR(50),
    "krankenkassenrpartner" VARCHAR(50),
    "steuerklassekinder" VARCHAR(3),
    "steuerklassekinderpartner" VARCHAR(3),
    "ertrag" REAL,
    "kosten" REAL,
    "deckungsbeitrag" REAL,
    "legiablauf" TEXT,
    "legiablauf2" TEXT,
    "wphgablauf" TEXT,
    "zuversteuerndeseinkommen" REAL,
    "zuversteuerndeseinkommenpartner" REAL,
    "arbgeberseit" TEXT,
    "arbgeberseitpartner" TEXT,
    "kirchensteuersatz" REAL,
    "kirchensteuersatzpartner" REAL,
    "lebenspartnertitel" VARCHAR(50),
    "nichtinlisteanzeigen" INTEGER DEFAULT FALSE,
    "keinnewsletter" INTEGER DEFAULT FALSE,
    "meldeadresse" VARCHAR(255),
    "peb" INTEGER DEFAULT FALSE,
    "finanzamt" VARCHAR(50),
    "finanzamtpartner" VARCHAR(50),
    "steuerberater" VARCHAR(50),
    "steuerberaterpartner" VARCHAR(50),
    "staatsangehoerigkeitpartner" VARCHAR(20),
    "personalnummer" INTEGER,
    "datumneu" TEXT,
    "datumgeaendert" TEXT,
    "benutzerneu" VARCHAR(50),
    "benutzergeaendert" VARCHAR(50),
    "iban" VARCHAR(50),
    "bic" VARCHAR(20),
    "kostenvermittler" REAL,
    "ertragrechnung" REAL,
    "leistungsspiegel" INTEGER DEFAULT FALSE,
    "exportoutlook" INTEGER DEFAULT FALSE,
    "anredelebenspartner" VARCHAR(15),
    "anlagekontonummer" VARCHAR(25),
    "bankleitzahldepot" REAL,
    "depotkontonummer" VARCHAR(25),
    "gebkal" INTEGER DEFAULT FALSE,
    "gebkalpartner" INTEGER DEFAULT FALSE,
    "gebkalkinder" INTEGER DEFAULT FALSE,
    "archivreferenz" VARCHAR(100),
    "steueridnr" VARCHAR(20),
    "steueridnrpartner" VARCHAR(20),
    "verstorben" INTEGER DEFAULT FALSE,
    "verstorbenlebenspartner" INTEGER DEFAULT FALSE,
    "btarif" INTEGER DEFAULT FALSE,
    "btariflebenspartner" INTEGER DEFAULT FALSE,
    "kontaktverbund" VARCHAR(25),
    "stundensatz" REAL,
    "googleid" VARCHAR(50),
    "googleupdatedutc" TEXT,
    "pnachname" VARCHAR(40),
    "pvorname" VARCHAR(40),
    "pfarbe" INTEGER,
    "kilometer" INTEGER,
    "latitude" REAL,
    "longitude" REAL,
    "kmluftlinie" REAL,
    "bundesland" VARCHAR(50),
    "region" VARCHAR(50),
    "telefonmobillebenspartner" VARCHAR(50),
    "bemerkungtext" TEXT,
    "pseudonymisiert" TEXT,
    "loeschvormerkungdatum" TEXT,
    "loeschvormerkunggrund" VARCHAR(250),
    PRIMARY KEY ("referenz")
);

CREATE TABLE "leistungen" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "referenz" REAL,
    "key" VARCHAR(8),
    "leistungsart" VARCHAR(50),
    "status" VARCHAR(20),
    "statusdatum" TEXT,
    "wiedervorlagedatum" TEXT,
    "institut" VARCHAR(50),
    "volumen" REAL,
    "ablaufdatum" TEXT,
    "bemerkung" VARCHAR(255),
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(50),
    "kundennummer" VARCHAR(25),
    "leistguid" VARCHAR(38),
    "terminart" INTEGER,
    "versicherungsnehmer" VARCHAR(50),
    "versicherteperson" VARCHAR(50)
);

CREATE TABLE "geburtsdaten" (
    "geburtsdatum" TEXT,
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(40),
    "referenz" REAL,
    "telefon" VARCHAR(50),
    "mobiltelefon" VARCHAR(50),
    "alter" INTEGER,
    "kundennummer" VARCHAR(25),
    "gebdatlfd" TEXT,
    "email" VARCHAR(50),
    "gebkal" INTEGER DEFAULT FALSE,
    "gebguid" VARCHAR(38) NOT NULL,
    "terminart" INTEGER,
    "pfarbe" INTEGER,
    "pnachname" VARCHAR(40),
    "pvorname" VARCHAR(40),
    "personalnummer" INTEGER,
    PRIMARY KEY ("gebguid")
);

CREATE TABLE "telefonnummern" (
    "telefonnummer" VARCHAR(25) NOT NULL,
    "kundennummer" VARCHAR(13),
    "apid" VARCHAR(38),
    "teilnehmer" VARCHAR(150),
    PRIMARY KEY ("telefonnummer")
);

CREATE TABLE "stammeinwilligung" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "referenz" REAL NOT NULL,
    "datum" TEXT,
    "fassung" TEXT,
    "ipadresse" VARCHAR(70),
    "art" VARCHAR(70),
    "sonstiges" TEXT
);

CREATE TABLE "kdgroup" (
    "kundengruppe" VARCHAR(30) NOT NULL,
    PRIMARY KEY ("kundengruppe")
);

CREATE TABLE "kundenklassen" (
    "kundenklassetext" VARCHAR(50) NOT NULL,
    "kundenklassefarbe" INTEGER,
    PRIMARY KEY ("kundenklassetext")
);

CREATE TABLE "betreuer" (
    "name" VARCHAR(40) NOT NULL,
    "telefon" VARCHAR(25),
    "betreueremail" VARCHAR(150),
    "notiz" VARCHAR(50),
    PRIMARY KEY ("name")
);

CREATE TABLE "kontaktvon" (
    "kontaktvon" VARCHAR(50) NOT NULL,
    "notiz" VARCHAR(50),
    PRIMARY KEY ("kontaktvon")
);

CREATE TABLE "filialen" (
    "filiale" VARCHAR(20) NOT NULL,
    "stellennummer" REAL NOT NULL,
    PRIMARY KEY ("filiale", "stellennummer")
);

CREATE TABLE "suchmerk" (
    "suchmerkmale" VARCHAR(80) NOT NULL,
    PRIMARY KEY ("suchmerkmale")
);

CREATE TABLE "wohnst" (
    "wohnstatus" VARCHAR(20) NOT NULL,
    PRIMARY KEY ("wohnstatus")
);

CREATE TABLE "famstand" (
    "familienstand" VARCHAR(25) NOT NULL,
    PRIMARY KEY ("familienstand")
);

CREATE TABLE "geschlecht" (
    "geschlecht" VARCHAR(20) NOT NULL,
    PRIMARY KEY ("geschlecht")
);

CREATE TABLE "anrede" (
    "anredeschluessel" REAL NOT NULL,
    PRIMARY KEY ("anredeschluessel")
);

CREATE TABLE "leistungsart" (
    "key" VARCHAR(8) NOT NULL,
    "leistungsart" VARCHAR(50),
    "benutzen" INTEGER DEFAULT FALSE,
    PRIMARY KEY ("key")
);

CREATE TABLE "kontaktarten" (
    "kontaktart" VARCHAR(50) NOT NULL,
    "gbeginn" TEXT,
    "gende" TEXT,
    "artikelnummer" VARCHAR(13),
    PRIMARY KEY ("kontaktart")
);

CREATE TABLE "laender" (
    "laenderkuerzel" VARCHAR(5) NOT NULL,
    "land" VARCHAR(20),
    "iso-waehrung" VARCHAR(5),
    "laenderschluessel" VARCHAR(3),
    "maut" REAL,
    "iso3166lk2" VARCHAR(2),
    "landgerman" VARCHAR(50),
    "landenglish" VARCHAR(50),
    "landfrench" VARCHAR(50),
    "iso3166lk3" VARCHAR(3),
    "iso3166num" INTEGER,
    "domainendung" VARCHAR(5),
    "dpdlkz" VARCHAR(3),
    "dpdcode" INTEGER,
    "isowaehrung" VARCHAR(5),
    "kfzlkz" VARCHAR(5),
    "lkzalt" VARCHAR(5),
    PRIMARY KEY ("laenderkuerzel")
);

CREATE TABLE "plz" (
    "plzguid" VARCHAR(38) NOT NULL,
    "laenderkuerzel" VARCHAR(5),
    "plz" VARCHAR(10),
    "ort" VARCHAR(60),
    "ortsklasse" VARCHAR(1),
    "region" VARCHAR(50),
    "regionkurz" VARCHAR(5),
    PRIMARY KEY ("plzguid")
);

CREATE TABLE "blz" (
    "blzguid" VARCHAR(38) NOT NULL,
    "bankleitzahl" INTEGER,
    "plz" VARCHAR(10),
    "ort" VARCHAR(60),
    "bankbezeichnung" VARCHAR(100),
    "laenderkuerzel" VARCHAR(5),
    "bic" VARCHAR(50),
    PRIMARY KEY ("blzguid")
);

CREATE TABLE "vorwahlen" (
    "vorwahl" VARCHAR(11),
    "land" VARCHAR(40),
    "ort" VARCHAR(60),
    "vwguid" VARCHAR(38) NOT NULL,
    PRIMARY KEY ("vwguid")
);

CREATE TABLE "dbversion" (
    "dversion" TEXT NOT NULL,
    "dpflege" TEXT,
    PRIMARY KEY ("dversion")
);

CREATE TABLE "sysdat" (
    "namek" VARCHAR(50) NOT NULL,
    "grafik" BLOB,
    "grafikunterschrift" BLOB,
    "buchungsjahr" INTEGER,
    "wkndatum" TEXT,
    "kursedatum" TEXT,
    "updatesdatum" TEXT,
    "fbnachname" VARCHAR(50),
    "fbvorname" VARCHAR(50),
    "fbfilialenummer" VARCHAR(3),
    "fbstrasse" VARCHAR(50),
    "fbplz" VARCHAR(5),
    "fbort" VARCHAR(50),
    "fblkuerzel" VARCHAR(5),
    "fbland" VARCHAR(50),
    "fbtelefonprivat" VARCHAR(50),
    "fbtelefongesch" VARCHAR(50),
    "fbmobiltelefon" VARCHAR(50),
    "fbtelefax" VARCHAR(50),
    "fbemail" VARCHAR(50),
    "fbinternet" VARCHAR(50),
    "fbz1" VARCHAR(50),
    "fbz2" VARCHAR(50),
    "fbz3" VARCHAR(50),
    "emailabsendername" VARCHAR(75),
    "emailabsenderorganisation" VARCHAR(75),
    "emailabsenderadresse" VARCHAR(75),
    "emailbenutzerkonto" VARCHAR(75),
    "emailbenutzerpasswort" VARCHAR(255),
    "emailposteingangsserver" VARCHAR(50),
    "emaipostausgangsserver" VARCHAR(50),
    "emailbenutzerkontosmtp" VARCHAR(75),
    "emailbenutzerpasswortsmtp" VARCHAR(255),
    "emailauthent" INTEGER DEFAULT FALSE,
    "emailpopport" INTEGER,
    "emailsmtpport" INTEGER,
    "datenuebernahmeerfolgt" INTEGER DEFAULT FALSE,
    "hilfetexte" INTEGER DEFAULT FALSE,
    "datumbeginnlfdmonat" TEXT,
    "datumendelfdmonat" TEXT,
    "datumbeginnlfdjahr" TEXT,
    "datumendelfdjahr" TEXT,
    "datumbiswv" TEXT,
    "vermittlertext" VARCHAR(100),
    "pruduktschluesselinstitut" VARCHAR(10),
    "filterstatistikstart" TEXT,
    "filterstatistikende" TEXT,
    "msn01" VARCHAR(15),
    "msn02" VARCHAR(15),
    "msn03" VARCHAR(15),
    "msn04" VARCHAR(15),
    "msn05" VARCHAR(15),
    "msn01rep" INTEGER DEFAULT FALSE,
    "msn02rep" INTEGER DEFAULT FALSE,
    "msn03rep" INTEGER DEFAULT FALSE,
    "msn04rep" INTEGER DEFAULT FALSE,
    "msn05rep" INTEGER DEFAULT FALSE,
    "msn01text" VARCHAR(30),
    "msn02text" VARCHAR(30),
    "msn03text" VARCHAR(30),
    "msn04text" VARCHAR(30),
    "msn05text" VARCHAR(30),
    "fbstundensatz" REAL,
    "ar01per" INTEGER,
    "ar02per" INTEGER,
    "ar03per" INTEGER,
    "ar01an" INTEGER,
    "ar02an" INTEGER,
    "ar03an" INTEGER,
    "ze01per" INTEGER,
    "ze01an" INTEGER,
    "letztermailtransfer" TEXT,
    "serienbrieftext" TEXT,
    "kalenderactive" INTEGER DEFAULT FALSE,
    "datumupdate" TEXT,
    "datumverbuchungskontrolle" TEXT,
    "datumtodotoday" TEXT,
    "emailsignatur" BLOB,
    "synctermine" TEXT,
    "mwstsatz01" REAL,
    "mwstsatz02" REAL,
    "programmtext" VARCHAR(50),
    "anzeigegeburtstage" INTEGER DEFAULT FALSE,
    "anzeigewiedervorlagen" INTEGER DEFAULT FALSE,
    "terminlistevon" TEXT,
    "terminlistebis" TEXT,
    "ostreldss" TEXT,
    "ostrelglobal" INTEGER DEFAULT FALSE,
    "hilfepanel" INTEGER DEFAULT FALSE,
    "kopfrechts" TEXT,
    "benutzerverwaltung" INTEGER DEFAULT FALSE,
    "personalnummermailversand" INTEGER,
    "mailperostrel" INTEGER DEFAULT FALSE,
    "fbvermittlernummer0" VARCHAR(15),
    "fbvermittlernummer1" VARCHAR(15),
    "fbvermittlernummer2" VARCHAR(15),
    "datenaustausch" TEXT,
    "aktivitaetenkalender" INTEGER DEFAULT FALSE,
    "provisionsanteil" REAL,
    "provisionsanteilneugeschaeft" REAL,
    "kopflinksoben" TEXT,
    "fusslinks" TEXT,
    "fussmitte" TEXT,
    "fussrechts" TEXT,
    "absenderzeile" TEXT,
    "serienbriefbetreff" TEXT,
    "serienbriefgruss" TEXT,
    "unternehmensadresse" TEXT,
    "dokuneu" INTEGER DEFAULT FALSE,
    "dbrep" TEXT,
    "dbver" TEXT,
    "reiterbriefe" INTEGER DEFAULT FALSE,
    "reiterstamm2" INTEGER DEFAULT FALSE,
    "reiteremails" INTEGER DEFAULT FALSE,
    "reiterbem2" INTEGER DEFAULT FALSE,
    "reiterdepot" INTEGER DEFAULT FALSE,
    "fbpasswort" VARCHAR(255),
    "dsstransferkey" VARCHAR(13),
    "bereichdb" VARCHAR(25),
    "dummi" INTEGER DEFAULT FALSE,
    "ostrelkundennummer" VARCHAR(13),
    "tapiaktiv" INTEGER DEFAULT FALSE,
    PRIMARY KEY ("namek")
);

CREATE TABLE "jahrdat" (
    "datummonatbeginn" TEXT,
    "datummonatende" TEXT,
    "datumjahrbeginn" TEXT,
    "datumjahrende" TEXT,
    "referenz" INTEGER PRIMARY KEY AUTOINCREMENT
);

CREATE TABLE "hinweisdaten" (
    "id" VARCHAR(10) NOT NULL,
    "aktualisieren" TEXT,
    "aktualisiert" TEXT,
    "anzahlwiedervorlagen" INTEGER,
    "anzahlaufgaben" INTEGER,
    "anzahlkursziel" INTEGER,
    "anzahlstoploss" INTEGER,
    "anzahllaufzeitende" INTEGER,
    "anzahltermineheute" INTEGER,
    "anzahlemailsserver" INTEGER,
    "anzahlemailsunbearbeitet" INTEGER,
    "anzahlemailsungelesen" INTEGER,
    PRIMARY KEY ("id")
);

CREATE TABLE "eigeneberichte" (
    "berichtsname" VARCHAR(50) NOT NULL,
    "formular" VARCHAR(50),
    PRIMARY KEY ("berichtsname")
);

CREATE TABLE "schluesselzaehler" (
    "tabelle" VARCHAR(30) NOT NULL,
    "wert" REAL,
    PRIMARY KEY ("tabelle")
);

CREATE TABLE "personal" (
    "personalnummer" INTEGER NOT NULL,
    "nachname" VARCHAR(40),
    "vorname" VARCHAR(40),
    "adresszeile2" VARCHAR(40),
    "adresszeile3" VARCHAR(40),
    "strasse" VARCHAR(40),
    "hausnummer" VARCHAR(10),
    "postleitzahl" VARCHAR(6),
    "ort" VARCHAR(40),
    "laenderkuerzel" VARCHAR(5),
    "land" VARCHAR(40),
    "laenderkennzeichen" INTEGER DEFAULT FALSE,
    "adressanrede" VARCHAR(15),
    "briefanrede1" VARCHAR(255),
    "adressebild" VARCHAR(255),
    "telefon" VARCHAR(30),
    "telefax" VARCHAR(50),
    "mobiltelefon" VARCHAR(50),
    "email" VARCHAR(50),
    "geburtsdatum" TEXT,
    "geschlecht" VARCHAR(20),
    "familienstand" VARCHAR(25),
    "abteilung" VARCHAR(40),
    "telefondw" VARCHAR(30),
    "taetigkeit" VARCHAR(50),
    "betriebsstaette" VARCHAR(50),
    "arbeitsgruppe" VARCHAR(40),
    "personalnummervg" INTEGER,
    "schreibzeichen" VARCHAR(50),
    "unterzeichner" VARCHAR(50),
    "eintrittsdatum" TEXT,
    "austrittsdatum" TEXT,
    "benutzerkuerzelaccess" VARCHAR(20),
    "passwort" VARCHAR(255),
    "urlaubsanspruch" INTEGER DEFAULT FALSE,
    "farbe" INTEGER,
    "shape" INTEGER,
    "mo" REAL,
    "di" REAL,
    "mi" REAL,
    "do" REAL,
    "fr" REAL,
    "sa" REAL,
    "so" REAL,
    "kind1" TEXT,
    "kind2" TEXT,
    "kind3" TEXT,
    "kind4" TEXT,
    "kind5" TEXT,
    "bezeichnungarbeitsplan" VARCHAR(50),
    "ressource" INTEGER,
    "emailfirma" VARCHAR(50),
    "urlaubsanspruchtage" REAL,
    "kmsatz" REAL,
    "stundensatz" REAL,
    "stundensatzintern" REAL,
    "bemerkungen" TEXT,
    "loginname" VARCHAR(50),
    "fullname" VARCHAR(50),
    "password" VARCHAR(255),
    "lastaccess" TEXT,
    "enabled" INTEGER DEFAULT FALSE,
    "createddate" TEXT,
    "lastacctime" TEXT,
    "createdtime" TEXT,
    "accesscount" INTEGER,
    "kontoname" VARCHAR(50),
    "emailabsendername" VARCHAR(75),
    "emailabsenderorganisation" VARCHAR(75),
    "emailabsenderadresse" VARCHAR(75),
    "emailbenutzerkonto" VARCHAR(75),
    "emailbenutzerpasswort" VARCHAR(255),
    "emailposteingangsserver" VARCHAR(50),
    "emaipostausgangsserver" VARCHAR(50),
    "emailbenutzerkontosmtp" VARCHAR(75),
    "emailbenutzerpasswortsmtp" VARCHAR(255),
    "emailauthent" INTEGER DEFAULT FALSE,
    "emailpopport" INTEGER,
    "emailsmtpport" INTEGER,
    "emailsignatur" TEXT,
    "beiemailempfangmiteinbeziehen" INTEGER DEFAULT FALSE,
    "emailpool" INTEGER DEFAULT FALSE,
    "briefanrede2" VARCHAR(40),
    "sprache" VARCHAR(50),
    "emailpopssl" INTEGER DEFAULT FALSE,
    "emailsmtpssl" INTEGER DEFAULT FALSE,
    "grussma" TEXT,
    PRIMARY KEY ("personalnummer"),
    CONSTRAINT "betriebsstaettenpersonal" FOREIGN KEY ("betriebsstaette") REFERENCES "betriebsstaetten" ("betriebsstaette") ON UPDATE CASCADE ON DELETE RESTRICT
);

CREATE TABLE "abteilungen" (
    "abteilung" VARCHAR(50) NOT NULL,
    PRIMARY KEY ("abteilung")
);

CREATE TABLE "arbeitsgruppen" (
    "arbeitsgruppe" VARCHAR(40) NOT NULL,
    PRIMARY KEY ("arbeitsgruppe")
);

CREATE TABLE "betriebsstaetten" (
    "betriebsstaette" VARCHAR(50) NOT NULL,
    PRIMARY KEY ("betriebsstaette")
);

CREATE TABLE "arbeitsplan" (
    "bezeichnung" VARCHAR(50) NOT NULL,
    "mo" REAL,
    "di" REAL,
    "mi" REAL,
    "do" REAL,
    "fr" REAL,
    "sa" REAL,
    "so" REAL,
    PRIMARY KEY ("bezeichnung")
);

CREATE TABLE "groups" (
    "groupid" INTEGER PRIMARY KEY AUTOINCREMENT,
    "groupname" VARCHAR(50),
    "description" VARCHAR(50)
);

CREATE TABLE "groupmembers" (
    "username" VARCHAR(50) NOT NULL,
    "groupname" VARCHAR(50),
    PRIMARY KEY ("username")
);

CREATE TABLE "groupaccess" (
    "groupname" VARCHAR(50) NOT NULL,
    "permission" VARCHAR(50) NOT NULL,
    PRIMARY KEY ("groupname", "permission")
);

CREATE TABLE "useraccess" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "username" VARCHAR(50),
    "permission" VARCHAR(50)
);

CREATE TABLE "permissions" (
    "permission" VARCHAR(50) NOT NULL,
    "items" TEXT,
    "action" INTEGER,
    "formname" VARCHAR(50),
    PRIMARY KEY ("permission")
);

CREATE TABLE "abschl" (
    "nummer" INTEGER PRIMARY KEY AUTOINCREMENT,
    "referenz" REAL,
    "datum" TEXT,
    "institut" VARCHAR(10),
    "produktschluessel" VARCHAR(13),
    "laufzeit" REAL,
    "unterkonto" REAL,
    "prolongation" INTEGER DEFAULT FALSE,
    "nominalmarge" REAL,
    "einstand" REAL,
    "bearbeitungsgebuehr" REAL,
    "margebank" REAL,
    "neugeschaeft" INTEGER DEFAULT FALSE,
    "abgerechnet" INTEGER DEFAULT FALSE,
    "beschreibung" VARCHAR(50),
    "sonstigertext" VARCHAR(50),
    "reserve1" VARCHAR(20),
    "differenz" REAL,
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(40),
    "verbuchungsdatum" TEXT,
    "vertragsdatum" TEXT,
    "fonds" VARCHAR(50),
    "umsatzeuro" REAL,
    "proveuro" REAL,
    "provgebeuro" REAL,
    "gbm" VARCHAR(3),
    "druckdatum" TEXT,
    "rateeur" REAL,
    "bgeur" REAL,
    "provbankeur" REAL,
    "bonuseur" REAL,
    "differenzeur" REAL,
    "fg" VARCHAR(3),
    "prospektdws" INTEGER DEFAULT FALSE,
    "bewertung" REAL,
    "isin" VARCHAR(13),
    "wkn" VARCHAR(10),
    "fondsboni" REAL,
    "kundebis1jahr" INTEGER DEFAULT FALSE,
    "kundeab1jahr" INTEGER DEFAULT FALSE,
    "filialnummer" REAL,
    "kontonummer" VARCHAR(25),
    "blz" REAL,
    "stueck" REAL,
    "limit" REAL,
    "boersenplatz" VARCHAR(25),
    "gueltigbis" TEXT,
    "tagesgueltig" INTEGER DEFAULT FALSE,
    "ultimo" INTEGER DEFAULT FALSE,
    "zusatzvermerk" VARCHAR(100),
    "stopbuy" INTEGER DEFAULT FALSE,
    "stoploss" INTEGER DEFAULT FALSE,
    "besonderervermerk" VARCHAR(250),
    "kaufkurs" REAL,
    "anlage1" INTEGER DEFAULT FALSE,
    "anlage2" INTEGER DEFAULT FALSE,
    "anlage3" INTEGER DEFAULT FALSE,
    "kursbrutto" REAL,
    "ausgabeaufschlag" REAL,
    "meldepflichtig" INTEGER DEFAULT FALSE,
    "kauf" INTEGER DEFAULT FALSE,
    "verkauf" INTEGER DEFAULT FALSE,
    "zeichnung" INTEGER DEFAULT FALSE,
    "meldepflichtigkredit" INTEGER DEFAULT FALSE,
    "pgtext" VARCHAR(25),
    "produktgruppe" REAL,
    "pbpreismodell" INTEGER DEFAULT FALSE,
    "zahlungsweise" VARCHAR(50),
    "laufzeitjahre" REAL,
    "premium" INTEGER DEFAULT FALSE,
    "nominalzinssatz" REAL,
    "disagio" REAL,
    "effektivzinssatz" REAL,
    "fganteil" REAL,
    "fgdatum" TEXT,
    "fgherkunft" VARCHAR(50),
    "ddepotnummer" VARCHAR(25),
    "dkontonummer" VARCHAR(25),
    "ddepotinhaber" VARCHAR(40),
    "dbevollmaechtigter" VARCHAR(40),
    "daenderung" INTEGER DEFAULT FALSE,
    "dstreichung" INTEGER DEFAULT FALSE,
    "dnominale" REAL,
    "dwaehrung" VARCHAR(3),
    "dbilligstbestens" INTEGER DEFAULT FALSE,
    "dkundeninitiative" INTEGER DEFAULT FALSE,
    "dtelefonisch" INTEGER DEFAULT FALSE,
    "dpersoenlichfaxbrief" INTEGER DEFAULT FALSE,
    "dverkaufsunterlliegenvor" INTEGER DEFAULT FALSE,
    "dfassungvom" TEXT,
    "dtelefauftrag" INTEGER DEFAULT FALSE,
    "dtransaktionsmodell" REAL,
    "berechnungsformel" INTEGER,
    "devisenkurs" REAL,
    "provisionanvermittler" REAL,
    "widerrufen" INTEGER DEFAULT FALSE,
    "bav" INTEGER DEFAULT FALSE,
    "bavlastschrift" INTEGER DEFAULT FALSE,
    "bavbeitragag" REAL,
    "bavbeitragan" REAL,
    "kursfaktor" REAL,
    "bavnamean" VARCHAR(50),
    "abbemerkung" VARCHAR(250),
    "stornoreserve" REAL,
    "abschlussmitarbeit" VARCHAR(40),
    "veverschenkt" INTEGER DEFAULT FALSE,
    "stornohaftungbis" TEXT,
    "jahr" INTEGER,
    "zusatzprovision" INTEGER,
    "focusstatistik" INTEGER DEFAULT FALSE,
    "provider" VARCHAR(50),
    "schaetzkosten" REAL,
    "stornohaftungvon" TEXT,
    "stornohaftungursprungsbetrag" REAL,
    "vl" INTEGER DEFAULT FALSE,
    "ablaufdatum" TEXT,
    "rabattsatz" REAL,
    "sondertilgung" REAL,
    "ab_iban" VARCHAR(50),
    "vollauszahlung" TEXT,
    "tilgungssatz" REAL,
    "restschuldendezibi" REAL,
    "aktenzeichen" VARCHAR(50)
);

CREATE TABLE "produkt" (
    "institut" VARCHAR(10),
    "produktschluessel" VARCHAR(13) NOT NULL,
    "beschreibung" VARCHAR(50),
    "rate" INTEGER DEFAULT FALSE,
    "laufzeit" INTEGER DEFAULT FALSE,
    "prolongationumschuldung" INTEGER DEFAULT FALSE,
    "nominalmarge" INTEGER DEFAULT FALSE,
    "einstand" INTEGER DEFAULT FALSE,
    "bearbeitungsgebuehr" INTEGER DEFAULT FALSE,
    "margebank" INTEGER DEFAULT FALSE,
    "provisionbank" INTEGER DEFAULT FALSE,
    "bonusspareinlagen" INTEGER DEFAULT FALSE,
    "abrechnung" INTEGER DEFAULT FALSE,
    "produktgruppe" REAL,
    "pgtext" VARCHAR(25),
    "hinweistext" TEXT,
    "mindestlaufzeitmonate" INTEGER,
    "maxlaufzeitmonate" INTEGER,
    "provisionfixeur" REAL,
    "provisionfixeurneu" REAL,
    "mindestbetrag" REAL,
    "maximalbetrag" REAL,
    "berechnungsformel" INTEGER,
    "provisionsanteil" REAL,
    "provisionsanteilneu" REAL,
    "id" INTEGER,
    "bankprovisionprozent" REAL,
    "bankprovisionfixeur" REAL,
    "focusstatistik" INTEGER DEFAULT FALSE,
    "abgelaufen" INTEGER DEFAULT FALSE,
    "expertenbereich" VARCHAR(25),
    "experteberechnung" INTEGER,
    PRIMARY KEY ("produktschluessel"),
    CONSTRAINT "produktpgruppen" FOREIGN KEY ("produktgruppe") REFERENCES "pgruppen" ("produktgruppe") ON UPDATE CASCADE ON DELETE RESTRICT
);

CREATE TABLE "pgruppen" (
    "produktgruppe" REAL NOT NULL,
    "pgtext" VARCHAR(25),
    PRIMARY KEY ("produktgruppe")
);

CREATE TABLE "formeln" (
    "berechnungsformel" INTEGER NOT NULL,
    "formel" TEXT,
    PRIMARY KEY ("berechnungsformel")
);

CREATE TABLE "dbkarrierestatus" (
    "von" TEXT NOT NULL,
    "bis" TEXT NOT NULL,
    "karrierestatus" VARCHAR(25) NOT NULL,
    "zuschlagsatz" REAL NOT NULL,
    PRIMARY KEY ("von")
);

CREATE TABLE "dbexpertenstatus" (
    "expertenbereich" VARCHAR(25) NOT NULL,
    "von" TEXT NOT NULL,
    "bis" TEXT NOT NULL,
    "zuschlagsatz" REAL NOT NULL,
    PRIMARY KEY ("expertenbereich", "von", "bis")
);

CREATE TABLE "depot" (
    "nummer" INTEGER PRIMARY KEY AUTOINCREMENT,
    "referenz" REAL,
    "wkn" VARCHAR(10),
    "bezeichnung" VARCHAR(80),
    "kaufdatum" TEXT,
    "anzahl" REAL,
    "kaufkurs" REAL,
    "devisenkurs_kauf" REAL,
    "verkaufdatum" TEXT,
    "verkaufkurs" REAL,
    "devisenkurs_verkauf" REAL,
    "kursdatum" TEXT,
    "bewertungkurs" REAL,
    "devisenkurs_bewertung" REAL,
    "risikoklasse" INTEGER,
    "branche" VARCHAR(30),
    "isin" VARCHAR(13),
    "kaufbetrag" REAL,
    "verkaufbetrag" REAL,
    "bewertung" REAL,
    "tage" REAL,
    "erfolg" REAL,
    "entwicklung" REAL,
    "rendite" REAL,
    "dwkn" VARCHAR(10),
    "kursziel" REAL,
    "kursstoploss" REAL,
    "kurszielp" REAL,
    "kursstoplossp" REAL,
    "kursfaktor" REAL,
    "sonstigerertrag" REAL,
    "laufzeitende" TEXT,
    "depotbemerkung" VARCHAR(250),
    "depotname" VARCHAR(30),
    "datenpool" INTEGER DEFAULT FALSE
);

CREATE TABLE "ertraegedepot" (
    "id" VARCHAR(38) NOT NULL,
    "nummerdepot" INTEGER,
    "datum" TEXT,
    "bezeichnung" VARCHAR(50),
    "betrag" REAL,
    PRIMARY KEY ("id"),
    CONSTRAINT "depotdepotertraege" FOREIGN KEY ("nummerdepot") REFERENCES "depot" ("nummer") ON UPDATE CASCADE ON DELETE CASCADE
);

CREATE TABLE "wkn" (
    "isin" VARCHAR(13) NOT NULL,
    "wkn" VARCHAR(10),
    "w-bezeichnung" VARCHAR(80),
    "datum" TEXT,
    "kurs" REAL,
    "waehrung" VARCHAR(3),
    "ausgabeaufschlag" REAL,
    "auflegung" TEXT,
    "risikoklasse" REAL,
    "kursfaktor" REAL,
    "branche" VARCHAR(30),
    "erstellt" TEXT,
    "boerse" VARCHAR(5),
    "dwkn" VARCHAR(10),
    "datenpool" INTEGER DEFAULT FALSE,
    "laufzeitende" TEXT,
    PRIMARY KEY ("isin")
);

CREATE TABLE "wknversion" (
    "id" INTEGER NOT NULL,
    "wkndatum" TEXT,
    "devisendatum" TEXT,
    PRIMARY KEY ("id")
);

CREATE TABLE "devisen" (
    "dwkn" VARCHAR(10) NOT NULL,
    "devise" VARCHAR(80),
    "isin" VARCHAR(13),
    "datum" TEXT,
    "kurs" REAL,
    PRIMARY KEY ("dwkn")
);

CREATE TABLE "rechnung" (
    "nummerkomplett" VARCHAR(10) NOT NULL,
    "referenzangebot" VARCHAR(10),
    "referenzauftragbest" VARCHAR(10),
    "referenzlieferschein" VARCHAR(10),
    "datum" TEXT,
    "kundennummer" REAL,
    "jahr" REAL,
    "kalenderwoche" INTEGER,
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(50),
    "postleitzahl" VARCHAR(10),
    "ort" VARCHAR(50),
    "länderkürzel" VARCHAR(5),
    "land" VARCHAR(50),
    "briefanrede2" VARCHAR(40),
    "email" VARCHAR(50),
    "adressebild" VARCHAR(255),
    "lieferanschriftbild" VARCHAR(255),
    "zahlungsbedingung" INTEGER,
    "zahlungsbedingungtext" VARCHAR(250),
    "auftragsbezeichnung" VARCHAR(255),
    "auftragnummerkunde" VARCHAR(50),
    "bestelldatumkunde" TEXT,
    "an-datum" TEXT,
    "an-nummer" VARCHAR(10),
    "ab-datum" TEXT,
    "ab-nummer" VARCHAR(10),
    "ls-datum" TEXT,
    "ls-nummer" VARCHAR(10),
    "iln" VARCHAR(50),
    "kopftext" TEXT,
    "schlußbemerkung" TEXT,
    "gruß" TEXT,
    "mehrwertsteuersatz1" REAL,
    "mehrwertsteuersatz2" REAL,
    "nettosumme01" REAL,
    "nettosumme02" REAL,
    "nettosumme" REAL,
    "mehrwertsteuer01" REAL,
    "mehrwertsteuer02" REAL,
    "mehrwertsteuer" REAL,
    "bruttosumme" REAL,
    "versanddatum" TEXT,
    "status" INTEGER,
    "zahlungsdatum" TEXT,
    "zahlungsbetrag" REAL,
    "restbetrag" REAL,
    "skonto" REAL,
    "skontomwst" REAL,
    "skontosatz" REAL,
    "skontobrutto" REAL,
    "kürzung" REAL,
    "kürzungmwst" REAL,
    "kürzungbrutto" REAL,
    "nznettosumme" REAL,
    "nzmehrwertsteuer" REAL,
    "nzbruttosumme" REAL,
    "nettosummeek" REAL,
    "nettomarge" REAL,
    "mahnung1" INTEGER DEFAULT FALSE,
    "mahnung2" INTEGER DEFAULT FALSE,
    "mahnung3" INTEGER DEFAULT FALSE,
    "mahnung1datum" TEXT,
    "mahnung2datum" TEXT,
    "mahnung3datum" TEXT,
    "rechnungcode" VARCHAR(15),
    "schreibzeichen" VARCHAR(5),
    "unterzeichner" VARCHAR(50),
    "emailma" VARCHAR(50),
    "ustid" VARCHAR(20),
    "umsatzsteuerausweis" INTEGER DEFAULT FALSE,
    "gebucht" INTEGER DEFAULT FALSE,
    "zegebucht" INTEGER DEFAULT FALSE,
    "lieferdatum" TEXT,
    "gsrenrn" VARCHAR(50),
    "sammelrenummer" VARCHAR(15),
    "sammelredatum" TEXT,
    "sammelre" INTEGER DEFAULT FALSE,
    "sammelreuebernommen" INTEGER DEFAULT FALSE,
    "transportbedingung" VARCHAR(100),
    "wareneinsatz" REAL,
    "mehrwertsteuersatz3" REAL,
    "mehrwertsteuer03" REAL,
    "nettosumme03" REAL,
    "fälligkeit" TEXT,
    "tageziel" INTEGER,
    "rundungsdifferenz" REAL,
    "kassenumsatz" INTEGER DEFAULT FALSE,
    "telefonma" VARCHAR(50),
    "briefanrede1" VARCHAR(200),
    "gesperrt" INTEGER DEFAULT FALSE,
    PRIMARY KEY ("nummerkomplett")
);

CREATE TABLE "positionenrechnung" (
    "idrechnung" INTEGER PRIMARY KEY AUTOINCREMENT,
    "nummerkomplett" VARCHAR(10),
    "posnr" REAL,
    "posunr" INTEGER,
    "summe" INTEGER DEFAULT FALSE,
    "artikelnummer" VARCHAR(13),
    "artikelueberschrift" VARCHAR(50),
    "artikelbeschreibung" TEXT,
    "menge" REAL,
    "artdermenge" VARCHAR(50),
    "verkaufspreis" REAL,
    "einkaufspreis" REAL,
    "seriennummer" VARCHAR(30),
    "warengruppe" VARCHAR(50),
    "warenuntergruppe" VARCHAR(50),
    "artikelnummerkunde" VARCHAR(20),
    "lieferant" REAL,
    "gewicht" REAL,
    "länge" REAL,
    "breite" REAL,
    "höhe" REAL,
    "vermindmwstsatz" INTEGER DEFAULT FALSE,
    "mehrwertsteuersatz" REAL,
    "zuordnung" VARCHAR(15),
    "endpreis" REAL,
    "posmwst" REAL,
    "bruttoendpreis" REAL,
    "endpreis_ek" REAL,
    "er" VARCHAR(10)
);

CREATE TABLE "zahlungsbedingung" (
    "zahlungsbedingung" INTEGER NOT NULL,
    "zahlungsbedingungtext" VARCHAR(250),
    "tageziel" INTEGER,
    "tagemahnung1" INTEGER,
    "tagemahnung2" INTEGER,
    "tagemahnung3" INTEGER,
    "skontosatz" REAL,
    PRIMARY KEY ("zahlungsbedingung")
);

CREATE TABLE "rechnungstatus" (
    "status" INTEGER NOT NULL,
    "statustext" VARCHAR(50),
    PRIMARY KEY ("status")
);

CREATE TABLE "mengenarten" (
    "artdermenge" VARCHAR(50) NOT NULL,
    PRIMARY KEY ("artdermenge")
);

CREATE TABLE "textemahnungen" (
    "mahnung1text1" TEXT,
    "mahnung1text2" TEXT,
    "mahnung1text3" TEXT,
    "mahnung1gruß" TEXT,
    "mahnung2text1" TEXT,
    "mahnung2text2" TEXT,
    "mahnung2text3" TEXT,
    "mahnung2gruss" TEXT,
    "mahnung3text1" TEXT,
    "mahnung3text2" TEXT,
    "mahnung3text3" TEXT,
    "mahnung3gruss" TEXT,
    "rechnungkopf" TEXT,
    "rechnungschluss" TEXT,
    "rechnunggruss" TEXT,
    "lieferscheinkopf" TEXT,
    "lieferscheinschluss" TEXT,
    "lieferscheingruss" TEXT,
    "auftragkopf" TEXT,
    "auftragschluss" TEXT,
    "auftraggruss" TEXT,
    "angebotkopf" TEXT,
    "angebotschluss" TEXT,
    "angebotgruss" TEXT,
    "anfragekopf" TEXT,
    "anfrageschluss" TEXT,
    "anfragegruss" TEXT,
    "bestellungkopf" TEXT,
    "bestellungschluss" TEXT,
    "bestellunggruss" TEXT,
    "id" INTEGER PRIMARY KEY AUTOINCREMENT
);

CREATE TABLE "kassenbuch" (
    "belegnummer" INTEGER PRIMARY KEY AUTOINCREMENT,
    "beleg" VARCHAR(25),
    "datum" TEXT,
    "konto" VARCHAR(8),
    "kategorie" VARCHAR(25),
    "unterkategorie" VARCHAR(25),
    "betrag" REAL,
    "saldo" REAL,
    "art" INTEGER
);

CREATE TABLE "konten" (
    "kontonummer" INTEGER NOT NULL,
    "kontobezeichnung" VARCHAR(50),
    "guv" INTEGER DEFAULT FALSE,
    PRIMARY KEY ("kontonummer")
);

CREATE TABLE "planung" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "jahr" REAL,
    "produktgruppe" REAL,
    "pgtext" VARCHAR(25),
    "planumsatz" REAL,
    "planprovision" REAL,
    "planbewertung" REAL,
    "planratio" REAL,
    "istumsatz" REAL,
    "istprovision" REAL,
    "istbewertung" REAL,
    "istratio" REAL,
    "zielerreichungumsatz" REAL,
    "zielerreichungprovision" REAL,
    "zielerreichungbewertung" REAL
);

CREATE TABLE "planungist" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "jahr" REAL,
    "produktgruppe" REAL,
    "pgtext" VARCHAR(25),
    "istumsatz" REAL,
    "istprovision" REAL,
    "istbewertung" REAL,
    "istratio" REAL
);

CREATE TABLE "zeitraum" (
    "jahr" INTEGER NOT NULL,
    PRIMARY KEY ("jahr")
);

CREATE TABLE "artikel" (
    "artikelnummer" VARCHAR(13) NOT NULL,
    PRIMARY KEY ("artikelnummer")
);

CREATE TABLE "warengruppe" (
    "warengruppe" VARCHAR(50) NOT NULL,
    PRIMARY KEY ("warengruppe")
);

CREATE TABLE "warenuntergruppe" (
    "warenuntergruppe" VARCHAR(50) NOT NULL,
    PRIMARY KEY ("warenuntergruppe")
);

CREATE TABLE "termineneu" (
    "referenz" REAL,
    "kontaktart" VARCHAR(50),
    "abschlussreferenz" REAL,
    "terminart" INTEGER,
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(40),
    "kundennummer" VARCHAR(25),
    "uid" VARCHAR(38) NOT NULL,
    "beginn" TEXT,
    "ende" TEXT,
    "betreff" VARCHAR(255),
    "dauerstunden" REAL,
    "stundensatz" REAL,
    "aufwand" REAL,
    "shape" INTEGER,
    "color" INTEGER,
    "gefahrenekm" REAL,
    "linktext" VARCHAR(50),
    "linkuid" VARCHAR(38),
    "personalnummer" INTEGER,
    "stundensatzkunde" REAL,
    "erloes" REAL,
    "abgerechnet" INTEGER DEFAULT FALSE,
    "terminnotiz" TEXT,
    "quelle" VARCHAR(10),
    "guidoutlook" VARCHAR(250),
    "schreibzeichen" VARCHAR(5),
    "alarmzeit" TEXT,
    "alarm" INTEGER DEFAULT FALSE,
    "resource" INTEGER,
    "lastmodificationtime" TEXT,
    "geburtstag" INTEGER DEFAULT FALSE,
    "alarmbefore" INTEGER,
    "alldayeventoutlook" INTEGER DEFAULT FALSE,
    "tmscaption" INTEGER DEFAULT FALSE,
    "recurrency" VARCHAR(255),
    "mintime" TEXT,
    "maxtime" TEXT,
    "objektreferenz" VARCHAR(13),
    "objektnummer" VARCHAR(25),
    "beginndatum" TEXT,
    "beginnuhrzeit" TEXT,
    "endedatum" TEXT,
    "endeuhrzeit" TEXT,
    "kalenderanzeige" INTEGER DEFAULT FALSE,
    "verteilt" TEXT,
    "artikelnummer" VARCHAR(25),
    "terminerledigt" TEXT,
    "location" VARCHAR(100),
    "googlecreatedutc" TEXT,
    "googleupdatedutc" TEXT,
    "googlestatus" VARCHAR(50),
    "protokoll" TEXT,
    "pnachname" VARCHAR(40),
    "pvorname" VARCHAR(40),
    "artikelueberschrift" VARCHAR(50),
    "pfarbe" INTEGER,
    "ansprechpartner" VARCHAR(50),
    "googleid" VARCHAR(250),
    PRIMARY KEY ("uid")
);

CREATE TABLE "notizen" (
    "key" VARCHAR(50) NOT NULL,
    "duedate" TEXT,
    "notes" VARCHAR(255),
    "complete" INTEGER DEFAULT FALSE,
    "completion" INTEGER,
    "completiondate" TEXT,
    "image" INTEGER,
    "priority" INTEGER,
    "project" INTEGER,
    "resource" INTEGER,
    "status" INTEGER,
    "subject" VARCHAR(100),
    "creationdate" TEXT,
    "category" VARCHAR(50),
    PRIMARY KEY ("key")
);

CREATE TABLE "anrufprotokoll" (
    "id" VARCHAR(38) NOT NULL,
    "datumuhrzeit" TEXT,
    "anrufart" INTEGER,
    "telefonnummer" VARCHAR(25),
    "anrufbeginn" TEXT,
    "anrufende" TEXT,
    "anrufdauer" TEXT,
    "teilnehmer" VARCHAR(150),
    "kundennummer" VARCHAR(13),
    "tapianrufbeginn" TEXT,
    "tapianrufende" TEXT,
    "msn" VARCHAR(25),
    "apid" VARCHAR(38),
    PRIMARY KEY ("id")
);

CREATE TABLE "fritzboxanrufe" (
    "id" VARCHAR(38) NOT NULL,
    "anruftyp" INTEGER,
    "datum" TEXT,
    "rufnummer" VARCHAR(50),
    "namefritzbox" VARCHAR(50),
    "nebenstelle" VARCHAR(50),
    "anrufart" VARCHAR(50),
    "dauer" TEXT,
    "kundennummer" VARCHAR(13),
    "teilnehmer" VARCHAR(150),
    "notiz" VARCHAR(255),
    "bis" TEXT,
    "dauerminuten" INTEGER,
    "jahr" INTEGER,
    "monat" INTEGER,
    "tag" INTEGER,
    "monatjahr" TEXT,
    "datumkurz" TEXT,
    "apid" VARCHAR(38),
    "fbox" VARCHAR(50),
    "abrechnen" INTEGER DEFAULT FALSE,
    "abgerechnetam" TEXT,
    "stundensatz" REAL,
    "kosten" REAL,
    "erstellt" TEXT,
    "geaendert" TEXT,
    PRIMARY KEY ("id")
);

CREATE TABLE "caller" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "datum" TEXT,
    "uhrzeit" TEXT,
    "msn" VARCHAR(15),
    "msntext" VARCHAR(30),
    "vorwahl" VARCHAR(10),
    "vorwahlort" VARCHAR(25),
    "anrufer" VARCHAR(25),
    "anrufername" VARCHAR(40),
    "info" INTEGER DEFAULT FALSE
);

CREATE TABLE "googlesettings" (
    "googleappkey" VARCHAR(50) NOT NULL,
    "googleappsecret" VARCHAR(50),
    "googlecalendarid" VARCHAR(100),
    "googlesync" INTEGER DEFAULT FALSE,
    "googlelastupdateutc" TEXT,
    "googlecontactgroupid" VARCHAR(100),
    PRIMARY KEY ("googleappkey")
);

CREATE TABLE "googlecalendars" (
    "id" VARCHAR(100) NOT NULL,
    "summary" VARCHAR(100),
    "description" VARCHAR(100),
    "displayname" VARCHAR(100),
    PRIMARY KEY ("id")
);

CREATE TABLE "googlecontactgroups" (
    "id" VARCHAR(100) NOT NULL,
    "summary" VARCHAR(100),
    "displayname" VARCHAR(100),
    PRIMARY KEY ("id")
);

CREATE TABLE "letter" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "referenz" REAL,
    "bemerkung" VARCHAR(255),
    "firmenname" TEXT,
    "kopf" TEXT,
    "absenderzeile" TEXT,
    "versandzeile" TEXT,
    "adressebild" TEXT,
    "referenz1" TEXT,
    "referenz2" TEXT,
    "referenz3" TEXT,
    "referenz4" TEXT,
    "datum" TEXT,
    "betreff" TEXT,
    "anrede" TEXT,
    "haupttext" TEXT,
    "gruss" TEXT,
    "referenztext1" TEXT,
    "referenztext2" TEXT,
    "referenztext3" TEXT,
    "referenztext4" TEXT,
    "referenztext5" TEXT,
    "reserve1" TEXT,
    "reserve2" TEXT,
    "reserve3" TEXT,
    "reserve4" TEXT,
    "reserve5" TEXT,
    "fusslinks" TEXT,
    "fussmitte" TEXT,
    "fussrechts" TEXT,
    "anlagedatum" TEXT
);

CREATE TABLE "letterglobal" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "einstellung" VARCHAR(255),
    "firmenname" TEXT,
    "kopf" TEXT,
    "absenderzeile" TEXT,
    "referenztext1" TEXT,
    "referenztext2" TEXT,
    "referenztext3" TEXT,
    "referenztext4" TEXT,
    "referenztext5" TEXT,
    "fusslinks" TEXT,
    "fussmitte" TEXT,
    "fussrechts" TEXT
);

CREATE TABLE "lettervorlagen" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "vorlage" VARCHAR(255),
    "versandzeile" TEXT,
    "betreff" TEXT,
    "haupttext" TEXT,
    "gruss" TEXT,
    "referenz1" TEXT,
    "referenz2" TEXT,
    "referenz3" TEXT,
    "referenz4" TEXT,
    "reserve1" TEXT,
    "reserve2" TEXT,
    "reserve3" TEXT,
    "reserve4" TEXT,
    "reserve5" TEXT
);

CREATE TABLE "schnellbrief" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "beschreibung" VARCHAR(50),
    "betreff" TEXT,
    "text" TEXT,
    "gruss" TEXT
);

CREATE TABLE "vorlagen" (
    "vorlage" VARCHAR(100) NOT NULL,
    "vorlagendokument" VARCHAR(100),
    "kuerzel" VARCHAR(2),
    PRIMARY KEY ("vorlage")
);

CREATE TABLE "dokumente" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "vorlage" VARCHAR(100)
);

CREATE TABLE "bildarchiv" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT
);

CREATE TABLE "email" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "posteingang" INTEGER DEFAULT FALSE,
    "gesendete" INTEGER DEFAULT FALSE,
    "emailfrom" VARCHAR(50),
    "emailto" VARCHAR(50),
    "emailcc" VARCHAR(50),
    "emailbcc" VARCHAR(50),
    "emailbetreff" VARCHAR(255),
    "emailbody" TEXT,
    "emailbest" INTEGER DEFAULT FALSE,
    "schreibzeichen" VARCHAR(20),
    "gesendetuhrzeit" TEXT,
    "emailfromname" VARCHAR(50),
    "referenz" REAL,
    "emailbearbeitet" TEXT,
    "emailbearbeitetvon" VARCHAR(50),
    "emailpriority" INTEGER,
    "msg" TEXT,
    "kundennummer" VARCHAR(13),
    "emailempfangenuhrzeit" TEXT,
    "emailuidl" VARCHAR(250),
    "emailorganization" VARCHAR(100),
    "emailid" VARCHAR(100),
    "emailreceipt" VARCHAR(100),
    "emailgelesen" TEXT,
    "emailcontenttype" VARCHAR(100),
    "emailgelesenvon" VARCHAR(50),
    "emailreplyto" VARCHAR(100),
    "emailreplytoname" VARCHAR(100),
    "persno" INTEGER,
    "perscolor" INTEGER,
    "bearbeitungsnotiz" VARCHAR(255),
    "archiviert" VARCHAR(250)
);

CREATE TABLE "emaileingang" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "posteingang" INTEGER DEFAULT FALSE,
    "emailfrom" VARCHAR(250),
    "emailfromname" VARCHAR(250),
    "emailto" VARCHAR(250),
    "emailcc" VARCHAR(250),
    "emailbetreff" VARCHAR(250),
    "emailempfangenuhrzeit" TEXT,
    "emailuidl" VARCHAR(250),
    "emailbody" TEXT,
    "msg" TEXT,
    "snr" INTEGER,
    "emailid" VARCHAR(100),
    "emailorganization" VARCHAR(100),
    "emailreceipt" VARCHAR(100),
    "emailgelesen" TEXT,
    "emailbearbeitet" TEXT,
    "emailcontenttype" VARCHAR(100),
    "emailgelesenvon" VARCHAR(50),
    "emailbearbeitetvon" VARCHAR(50),
    "emailreplyto" VARCHAR(100),
    "emailreplytoname" VARCHAR(100),
    "emailpriority" INTEGER,
    "kundennummer" VARCHAR(13),
    "referenz" INTEGER,
    "schreibzeichen" VARCHAR(20),
    "emailbcc" VARCHAR(50),
    "emailbest" INTEGER DEFAULT FALSE,
    "gesendete" INTEGER DEFAULT FALSE,
    "gesendetuhrzeit" TEXT,
    "persno" INTEGER,
    "perscolor" INTEGER,
    "bearbeitungsnotiz" VARCHAR(255),
    "archiviert" VARCHAR(250),
    "emailkonto" VARCHAR(100)
);

CREATE TABLE "emailadressen" (
    "email" VARCHAR(50),
    "kundennummer" VARCHAR(25),
    "nachname" VARCHAR(50),
    "referenz" REAL,
    "vorname" VARCHAR(40),
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "keinnewsletter" INTEGER DEFAULT FALSE
);

CREATE TABLE "emailtexte" (
    "thema" VARCHAR(50) NOT NULL,
    "text" TEXT,
    PRIMARY KEY ("thema")
);

CREATE TABLE "absenderinfo" (
    "name" VARCHAR(30) NOT NULL,
    "text" TEXT,
    PRIMARY KEY ("name")
);

CREATE TABLE "verteilerlisten" (
    "verteilerlistenname" VARCHAR(50) NOT NULL,
    "verteilerliste" TEXT,
    PRIMARY KEY ("verteilerlistenname")
);

CREATE TABLE "newsletter" (
    "id" VARCHAR(38) NOT NULL,
    "datum" TEXT,
    "versanddatum" TEXT,
    "bezeichnung" VARCHAR(50),
    "betreff" TEXT,
    "newstext" TEXT,
    "anlagen" TEXT,
    "empfangsbestaetigung" INTEGER DEFAULT FALSE,
    "prioritaet" INTEGER,
    "absendername" VARCHAR(50),
    "absenderemail" VARCHAR(50),
    "empfaenger" TEXT,
    "ccemail" VARCHAR(50),
    PRIMARY KEY ("id")
);

CREATE TABLE "mailings" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "art" INTEGER,
    "referenz" REAL NOT NULL,
    "datum" TEXT,
    "bezeichnung" VARCHAR(50),
    CONSTRAINT "mailingsstamm" FOREIGN KEY ("referenz") REFERENCES "stamm" ("referenz") ON UPDATE CASCADE ON DELETE CASCADE
);

CREATE TABLE "serienbriefempfaenger" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "platz" VARCHAR(100) NOT NULL,
    "referenz" VARCHAR(13),
    "kundennummer" VARCHAR(25),
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(40),
    "namenzeile2" VARCHAR(50),
    "namenzeile3" VARCHAR(50),
    "strassehausnr" VARCHAR(50),
    "plz" VARCHAR(5),
    "ort" VARCHAR(45),
    "laenderkuerzel" VARCHAR(5),
    "land" VARCHAR(20),
    "anrede" VARCHAR(25),
    "briefanrede1" VARCHAR(200),
    "adressebild" VARCHAR(255),
    "email" VARCHAR(50),
    "keinnewsletter" INTEGER DEFAULT FALSE
);

CREATE TABLE "gespr" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "referenz" REAL,
    "datum" TEXT,
    "notiz" TEXT,
    "kontaktart" VARCHAR(50),
    "bvmeldung" TEXT,
    "gbeginn" TEXT,
    "gende" TEXT,
    "gdauerstunden" REAL,
    "fbstundensatz" REAL,
    "fbaufwand" REAL,
    "abschlussreferenz" REAL,
    "gefahrenekm" INTEGER,
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(40),
    "kundennummer" VARCHAR(25),
    "gesprguid" VARCHAR(38),
    "terminart" INTEGER
);

CREATE TABLE "wvterm" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "referenz" REAL,
    "wvdatum" TEXT,
    "wvuhrzeit" TEXT,
    "wvgrund" TEXT,
    "wverledigt" TEXT,
    "nachname" VARCHAR(50),
    "vorname" VARCHAR(50),
    "kundennummer" VARCHAR(25),
    "wvguid" VARCHAR(38),
    "terminart" INTEGER
);

CREATE VIEW "sucheadressen" AS
SELECT "stamm"."nachname" AS "nachname",
       "stamm"."vorname" AS "vorname",
       "stamm"."namenzeile2" AS "namenzeile2",
       "stamm"."plz" AS "plz",
       "stamm"."ort" AS "ort",
       "stamm"."kundennummer" AS "kundennummer",
       "stamm"."adressebild" AS "adressebild",
       "stamm"."briefanrede1" AS "briefanrede1",
       "stamm"."referenz" AS "referenz",
       "stamm"."nachnamelebenspartner" AS "nachnamelebenspartner"
FROM "stamm";

CREATE VIEW "suchetelefon" AS
SELECT "stamm"."nachname" AS "nachname",
       "stamm"."vorname" AS "vorname",
       "stamm"."namenzeile2" AS "namenzeile2",
       "stamm"."telefonprivat" AS "telefonprivat",
       "stamm"."telefongeschaeftlich" AS "telefongeschaeftlich",
       "stamm"."telefonmobil" AS "telefonmobil",
       "stamm"."telefonauto" AS "telefonauto",
       "stamm"."plz" AS "plz",
       "stamm"."ort" AS "ort",
       "stamm"."kundennummer" AS "kundennummer",
       "stamm"."referenz" AS "referenz",
       "stamm"."nachnamelebenspartner" AS "nachnamelebenspartner"
FROM "stamm";

CREATE VIEW "sucherechnung" AS
SELECT "rechnung"."nummerkomplett" AS "nummerkomplett",
       "rechnung"."datum" AS "datum",
       "rechnung"."kundennummer" AS "kundennummer",
       "rechnung"."nachname" AS "nachname",
       "rechnung"."auftragsbezeichnung" AS "auftragsbezeichnung",
       "rechnung"."auftragnummerkunde" AS "auftragnummerkunde",
       "rechnung"."nettosumme" AS "nettosumme",
       "rechnung"."bruttosumme" AS "bruttosumme"
FROM "rechnung";

CREATE VIEW "sucheplz" AS
SELECT "plz"."plz" AS "plz",
       "plz"."ort" AS "ort",
       "plz"."laenderkuerzel" AS "laenderkuerzel",
       "laender"."land" AS "land",
       "plz"."region" AS "region",
       "plz"."plzguid" AS "plzguid",
       "laender"."iso-waehrung" AS "iso-waehrung",
       "laender"."laenderschluessel" AS "laenderschluessel",
       "plz"."ortsklasse" AS "ortsklasse"
FROM "plz" INNER JOIN "laender" ON "laender"."laenderkuerzel" = "plz"."laenderkuerzel";

CREATE INDEX "ix_abschl_referenz" ON "abschl" ("referenz");

CREATE INDEX "ix_depot_referenz" ON "depot" ("referenz");

CREATE INDEX "ix_leistungen_referenz" ON "leistungen" ("referenz");

CREATE INDEX "ix_geburtsdaten_referenz" ON "geburtsdaten" ("referenz");

CREATE INDEX "ix_stammeinwilligung_referenz" ON "stammeinwilligung" ("referenz");

CREATE INDEX "ix_letter_referenz" ON "letter" ("referenz");

CREATE INDEX "ix_email_referenz" ON "email" ("referenz");

CREATE INDEX "ix_emaileingang_referenz" ON "emaileingang" ("referenz");

CREATE INDEX "ix_emailadressen_referenz" ON "emailadressen" ("referenz");

CREATE INDEX "ix_mailings_referenz" ON "mailings" ("referenz");

CREATE INDEX "ix_termineneu_referenz_nachname_vorname" ON "termineneu" ("referenz", "nachname", "vorname");

CREATE INDEX "ix_ertraegedepot_nummerdepot" ON "ertraegedepot" ("nummerdepot");

CREATE INDEX "ix_depot_isin" ON "depot" ("isin");

CREATE INDEX "ix_produkt_produktgruppe" ON "produkt" ("produktgruppe");

CREATE INDEX "ix_personal_betriebsstaette" ON "personal" ("betriebsstaette");

CREATE INDEX "ix_positionenrechnung_nummerkomplett" ON "positionenrechnung" ("nummerkomplett");

CREATE INDEX "ix_termineneu_beginn_terminart_terminerledigt_ende" ON "termineneu" ("beginn", "terminart", "terminerledigt", "ende");

CREATE INDEX "ix_termineneu_terminart_terminerledigt_beginn" ON "termineneu" ("terminart", "terminerledigt", "beginn");

CREATE INDEX "ix_termineneu_beginndatum" ON "termineneu" ("beginndatum");

CREATE INDEX "ix_termineneu_alarm_beginn_alarmbefore_uid" ON "termineneu" ("alarm", "beginn", "alarmbefore", "uid");

CREATE INDEX "ix_termineneu_wiedervorlagenfolge" ON "termineneu" ("terminart", "terminerledigt", "beginndatum", "beginnuhrzeit", "uid", "referenz");

CREATE INDEX "ix_termineneu_terminart_beginndatum_referenz" ON "termineneu" ("terminart", "beginndatum", "referenz");

CREATE INDEX "ix_stamm_referenz_betreuer" ON "stamm" ("referenz", (CASE WHEN typeof("betreuerdb") = 'text' THEN replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower("betreuerdb"), 'Ä', 'a'), 'ä', 'a'), 'Ö', 'o'), 'ö', 'o'), 'Ü', 'u'), 'ü', 'u'), 'ß', 'ss'), 'é', 'e'), 'É', 'e'), 'è', 'e'), 'Ç', 'c'), 'ç', 'c'), 'Ş', 's'), 'ş', 's'), 'İ', 'i'), 'ı', 'i'), 'č', 'c'), 'ć', 'c'), 'ó', 'o') ELSE "betreuerdb" END), "betreuerdb");

CREATE INDEX "ix_leistungen_leistguid" ON "leistungen" ("leistguid");

CREATE INDEX "ix_leistungen_wiedervorlagedatum" ON "leistungen" ("wiedervorlagedatum");

CREATE INDEX "ix_stamm_referenz_nachname_vorname" ON "stamm" ("referenz", "nachname", "vorname");

CREATE INDEX "ix_termineneu_personal" ON "termineneu" ("personalnummer", "pnachname", "pvorname", "pfarbe");

CREATE INDEX "ix_termineneu_pflege" ON "termineneu" ("terminart", "personalnummer", "pfarbe", "alarmbefore", "beginn", "ende") WHERE Beginn IS NULL OR Ende IS NULL OR Beginn > Ende OR TerminArt IS NULL OR Personalnummer IS NULL OR PFarbe IS NULL OR PFarbe = 0 OR AlarmBefore > 1439;

CREATE INDEX "ix_stamm_pflege" ON "stamm" ("referenz") WHERE Personalnummer IS NULL OR PFarbe = 0 OR Kontaktverbund IS NULL;

CREATE INDEX "ix_geburtsdaten_pflege" ON "geburtsdaten" ("gebguid") WHERE Personalnummer IS NULL;

CREATE INDEX "ix_termineneu_outlook" ON "termineneu" ("guidoutlook", "terminart", "uid", "lastmodificationtime") WHERE GUIDOutlook IS NOT NULL;

CREATE INDEX "ix_stamm_nachname_vorname" ON "stamm" ((CASE WHEN typeof("nachname") = 'text' THEN replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower("nachname"), 'Ä', 'a'), 'ä', 'a'), 'Ö', 'o'), 'ö', 'o'), 'Ü', 'u'), 'ü', 'u'), 'ß', 'ss'), 'é', 'e'), 'É', 'e'), 'è', 'e'), 'Ç', 'c'), 'ç', 'c'), 'Ş', 's'), 'ş', 's'), 'İ', 'i'), 'ı', 'i'), 'č', 'c'), 'ć', 'c'), 'ó', 'o') ELSE "nachname" END), "nachname", (CASE WHEN typeof("vorname") = 'text' THEN replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower("vorname"), 'Ä', 'a'), 'ä', 'a'), 'Ö', 'o'), 'ö', 'o'), 'Ü', 'u'), 'ü', 'u'), 'ß', 'ss'), 'é', 'e'), 'É', 'e'), 'è', 'e'), 'Ç', 'c'), 'ç', 'c'), 'Ş', 's'), 'ş', 's'), 'İ', 'i'), 'ı', 'i'), 'č', 'c'), 'ć', 'c'), 'ó', 'o') ELSE "vorname" END), "vorname", "referenz");

CREATE INDEX "ix_stamm_kontaktliste" ON "stamm" ("nichtinlisteanzeigen", (CASE WHEN typeof("nachname") = 'text' THEN replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower("nachname"), 'Ä', 'a'), 'ä', 'a'), 'Ö', 'o'), 'ö', 'o'), 'Ü', 'u'), 'ü', 'u'), 'ß', 'ss'), 'é', 'e'), 'É', 'e'), 'è', 'e'), 'Ç', 'c'), 'ç', 'c'), 'Ş', 's'), 'ş', 's'), 'İ', 'i'), 'ı', 'i'), 'č', 'c'), 'ć', 'c'), 'ó', 'o') ELSE "nachname" END), "nachname", (CASE WHEN typeof("vorname") = 'text' THEN replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower("vorname"), 'Ä', 'a'), 'ä', 'a'), 'Ö', 'o'), 'ö', 'o'), 'Ü', 'u'), 'ü', 'u'), 'ß', 'ss'), 'é', 'e'), 'É', 'e'), 'è', 'e'), 'Ç', 'c'), 'ç', 'c'), 'Ş', 's'), 'ş', 's'), 'İ', 'i'), 'ı', 'i'), 'č', 'c'), 'ć', 'c'), 'ó', 'o') ELSE "vorname" END), "vorname", "referenz");

CREATE INDEX "ix_stamm_referenz_kontaktliste" ON "stamm" ("referenz", "nichtinlisteanzeigen");

CREATE INDEX "ix_stamm_suchmerkmale_liste" ON "stamm" ("suchmerkmale", "nichtinlisteanzeigen");

CREATE INDEX "ix_stamm_kundennummer" ON "stamm" ("kundennummer");

CREATE INDEX "ix_stamm_vorname" ON "stamm" ("vorname");

CREATE INDEX "ix_stamm_namenzeile2" ON "stamm" ("namenzeile2");

CREATE INDEX "ix_stamm_nachnamelebenspartner" ON "stamm" ("nachnamelebenspartner");

CREATE INDEX "ix_depot_offen" ON "depot" ("referenz") WHERE Verkaufdatum IS NULL;

CREATE INDEX "ix_depot_stoploss" ON "depot" ("kursstoploss") WHERE KursStopLoss > 0 AND Verkaufdatum IS NULL;

CREATE INDEX "ix_depot_kursziel" ON "depot" ("kursziel") WHERE KursZiel > 0 AND Verkaufdatum IS NULL;

CREATE INDEX "ix_depot_laufzeitende" ON "depot" ("laufzeitende") WHERE LaufzeitEnde IS NOT NULL AND Verkaufdatum IS NULL;

CREATE INDEX "ix_abschl_abrechnung" ON "abschl" ("abgerechnet", "nummer", "produktschluessel", "institut", "referenz");

CREATE INDEX "ix_abschl_stornohaftung" ON "abschl" ("stornohaftungbis", "nummer", "stornohaftungvon", "stornohaftungursprungsbetrag", "stornoreserve");

CREATE INDEX "ix_abschl_meldepflicht" ON "abschl" ("datum", "nummer", "referenz") WHERE meldepflichtig = TRUE;

CREATE INDEX "ix_abschl_meldepflichtkredit" ON "abschl" ("datum", "nummer", "referenz") WHERE meldepflichtigKredit = TRUE;

CREATE INDEX "ix_abschl_offen" ON "abschl" ("abgerechnet", (CASE WHEN typeof("nachname") = 'text' THEN replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower("nachname"), 'Ä', 'a'), 'ä', 'a'), 'Ö', 'o'), 'ö', 'o'), 'Ü', 'u'), 'ü', 'u'), 'ß', 'ss'), 'é', 'e'), 'É', 'e'), 'è', 'e'), 'Ç', 'c'), 'ç', 'c'), 'Ş', 's'), 'ş', 's'), 'İ', 'i'), 'ı', 'i'), 'č', 'c'), 'ć', 'c'), 'ó', 'o') ELSE "nachname" END), "nachname", "nummer", "referenz", "vorname", "umsatzeuro", "proveuro", "bewertung", "differenzeur", "provgebeuro") WHERE DifferenzEUR <> 0;

CREATE INDEX "ix_abschl_statistikdatum" ON "abschl" ("datum", "nummer", "referenz", "produktgruppe", "pgtext", "produktschluessel", "beschreibung", "zusatzprovision", "neugeschaeft", "umsatzeuro", "proveuro", "bewertung", "abschlussmitarbeit");

CREATE INDEX "ix_abschl_vertragsdatum" ON "abschl" ("vertragsdatum", "nummer", "referenz", "produktgruppe", "pgtext", "produktschluessel", "beschreibung", "zusatzprovision", "neugeschaeft", "umsatzeuro", "proveuro", "bewertung", "abschlussmitarbeit");

CREATE INDEX "ix_abschl_auswertung" ON "abschl" ("produktgruppe", "pgtext", "produktschluessel", "beschreibung", "datum", "vertragsdatum", "zusatzprovision", "neugeschaeft", "umsatzeuro", "proveuro", "bewertung", "abschlussmitarbeit");

CREATE INDEX "ix_abschl_kontakt" ON "abschl" ("referenz", "datum", "vertragsdatum", "produktgruppe", "pgtext", "zusatzprovision", "neugeschaeft", "umsatzeuro", "proveuro", "bewertung");

CREATE INDEX "ix_stamm_geschaeftsstelle" ON "stamm" ("geschaeftsstelle", "referenz");

CREATE INDEX "ix_abschl_mitarbeit" ON "abschl" ((CASE WHEN typeof("abschlussmitarbeit") = 'text' THEN replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower("abschlussmitarbeit"), 'Ä', 'a'), 'ä', 'a'), 'Ö', 'o'), 'ö', 'o'), 'Ü', 'u'), 'ü', 'u'), 'ß', 'ss'), 'é', 'e'), 'É', 'e'), 'è', 'e'), 'Ç', 'c'), 'ç', 'c'), 'Ş', 's'), 'ş', 's'), 'İ', 'i'), 'ı', 'i'), 'č', 'c'), 'ć', 'c'), 'ó', 'o') ELSE "abschlussmitarbeit" END), "abschlussmitarbeit", "datum", "nummer", "vertragsdatum") WHERE AbschlussMitarbeit IS NOT NULL AND AbschlussMitarbeit <> '';

CREATE INDEX "ix_emaileingang_emailempfangenuhrzeit_id" ON "emaileingang" ("emailempfangenuhrzeit", "id");

CREATE INDEX "ix_emaileingang_emailid_emailkonto" ON "emaileingang" ("emailid", "emailkonto");

CREATE INDEX "ix_email_gesendetuhrzeit_id" ON "email" ("gesendetuhrzeit", "id");

CREATE INDEX "ix_anrufprotokoll_kundennummer" ON "anrufprotokoll" ("kundennummer");

CREATE INDEX "ix_email_kundennummer" ON "email" ("kundennummer");

CREATE INDEX "ix_emaileingang_kundennummer" ON "emaileingang" ("kundennummer");

CREATE INDEX "ix_rechnung_kundennummer" ON "rechnung" ("kundennummer");

CREATE TRIGGER "produkt_id_autonumber" AFTER INSERT ON "produkt" FOR EACH ROW WHEN NEW."id" IS NULL
BEGIN
    UPDATE "produkt" SET "id" = (SELECT COALESCE(MAX("id"), 0) + 1 FROM "produkt") WHERE rowid = NEW.rowid;
END;

CREATE TABLE "stammsuche" (
    "nr" INTEGER PRIMARY KEY,
    "nachnamegefaltet" TEXT NOT NULL,
    "nachname" TEXT NOT NULL,
    "referenz" REAL NOT NULL,
    "suchmerkmale" TEXT,
    "suchmerkmalegefaltet" TEXT,
    "kundennummer" TEXT,
    "vorname" TEXT,
    "namenzeile2" TEXT,
    "nachnamelebenspartner" TEXT,
    "personengefaltet" TEXT
);

CREATE VIRTUAL TABLE "stammsucheteile" USING fts5("nachnamegefaltet", tokenize = 'trigram case_sensitive 1');

CREATE VIRTUAL TABLE "stammpersonenteile" USING fts5("personengefaltet", tokenize = 'trigram case_sensitive 1');

CREATE VIRTUAL TABLE "stammtelefonteile" USING fts5("telefonprivat", "telefongeschaeftlich", "telefonmobil", "telefonauto", tokenize = 'trigram case_sensitive 1');

CREATE INDEX "ix_stammsuche_namensfolge" ON "stammsuche" ("nachnamegefaltet", "nachname", "referenz");

CREATE UNIQUE INDEX "ix_stammsuche_referenz" ON "stammsuche" ("referenz");

CREATE TRIGGER "stammsuche_insert" AFTER INSERT ON "stamm" FOR EACH ROW
BEGIN
    INSERT INTO "stammsuche" ("nachnamegefaltet", "nachname", "referenz", "suchmerkmale", "suchmerkmalegefaltet", "kundennummer", "vorname", "namenzeile2", "nachnamelebenspartner", "personengefaltet") VALUES (lower(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(COALESCE(NEW."nachname", ''), 'À', 'à'), 'Á', 'á'), 'Â', 'â'), 'Ã', 'ã'), 'Ä', 'ä'), 'Å', 'å'), 'Æ', 'æ'), 'Ç', 'ç'), 'È', 'è'), 'É', 'é'), 'Ê', 'ê'), 'Ë', 'ë'), 'Ì', 'ì'), 'Í', 'í'), 'Î', 'î'), 'Ï', 'ï')), COALESCE(NEW."nachname", ''), NEW."referenz", NEW."suchmerkmale", lower(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NEW."suchmerkmale", 'À', 'à'), 'Á', 'á'), 'Â', 'â'), 'Ã', 'ã'), 'Ä', 'ä'), 'Å', 'å'), 'Æ', 'æ'), 'Ç', 'ç'), 'È', 'è'), 'É', 'é'), 'Ê', 'ê'), 'Ë', 'ë'), 'Ì', 'ì'), 'Í', 'í'), 'Î', 'î'), 'Ï', 'ï')), NEW."kundennummer", NEW."vorname", NEW."namenzeile2", NEW."nachnamelebenspartner", lower(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(COALESCE(NEW."kundennummer", '') || char(31) || COALESCE(NEW."vorname", '') || char(31) || COALESCE(NEW."namenzeile2", '') || char(31) || COALESCE(NEW."nachnamelebenspartner", '') || char(31), 'À', 'à'), 'Á', 'á'), 'Â', 'â'), 'Ã', 'ã'), 'Ä', 'ä'), 'Å', 'å'), 'Æ', 'æ'), 'Ç', 'ç'), 'È', 'è'), 'É', 'é'), 'Ê', 'ê'), 'Ë', 'ë'), 'Ì', 'ì'), 'Í', 'í'), 'Î', 'î'), 'Ï', 'ï')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ð', 'ð'), 'Ñ', 'ñ'), 'Ò', 'ò'), 'Ó', 'ó'), 'Ô', 'ô'), 'Õ', 'õ'), 'Ö', 'ö'), 'Ø', 'ø'), 'Ù', 'ù'), 'Ú', 'ú'), 'Û', 'û'), 'Ü', 'ü'), 'Ý', 'ý'), 'Þ', 'þ'), 'Ā', 'ā'), 'Ă', 'ă'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ð', 'ð'), 'Ñ', 'ñ'), 'Ò', 'ò'), 'Ó', 'ó'), 'Ô', 'ô'), 'Õ', 'õ'), 'Ö', 'ö'), 'Ø', 'ø'), 'Ù', 'ù'), 'Ú', 'ú'), 'Û', 'û'), 'Ü', 'ü'), 'Ý', 'ý'), 'Þ', 'þ'), 'Ā', 'ā'), 'Ă', 'ă'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ð', 'ð'), 'Ñ', 'ñ'), 'Ò', 'ò'), 'Ó', 'ó'), 'Ô', 'ô'), 'Õ', 'õ'), 'Ö', 'ö'), 'Ø', 'ø'), 'Ù', 'ù'), 'Ú', 'ú'), 'Û', 'û'), 'Ü', 'ü'), 'Ý', 'ý'), 'Þ', 'þ'), 'Ā', 'ā'), 'Ă', 'ă') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ą', 'ą'), 'Ć', 'ć'), 'Ĉ', 'ĉ'), 'Ċ', 'ċ'), 'Č', 'č'), 'Ď', 'ď'), 'Đ', 'đ'), 'Ē', 'ē'), 'Ĕ', 'ĕ'), 'Ė', 'ė'), 'Ę', 'ę'), 'Ě', 'ě'), 'Ĝ', 'ĝ'), 'Ğ', 'ğ'), 'Ġ', 'ġ'), 'Ģ', 'ģ'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ą', 'ą'), 'Ć', 'ć'), 'Ĉ', 'ĉ'), 'Ċ', 'ċ'), 'Č', 'č'), 'Ď', 'ď'), 'Đ', 'đ'), 'Ē', 'ē'), 'Ĕ', 'ĕ'), 'Ė', 'ė'), 'Ę', 'ę'), 'Ě', 'ě'), 'Ĝ', 'ĝ'), 'Ğ', 'ğ'), 'Ġ', 'ġ'), 'Ģ', 'ģ'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ą', 'ą'), 'Ć', 'ć'), 'Ĉ', 'ĉ'), 'Ċ', 'ċ'), 'Č', 'č'), 'Ď', 'ď'), 'Đ', 'đ'), 'Ē', 'ē'), 'Ĕ', 'ĕ'), 'Ė', 'ė'), 'Ę', 'ę'), 'Ě', 'ě'), 'Ĝ', 'ĝ'), 'Ğ', 'ğ'), 'Ġ', 'ġ'), 'Ģ', 'ģ') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ĥ', 'ĥ'), 'Ħ', 'ħ'), 'Ĩ', 'ĩ'), 'Ī', 'ī'), 'Ĭ', 'ĭ'), 'Į', 'į'), 'Ĳ', 'ĳ'), 'Ĵ', 'ĵ'), 'Ķ', 'ķ'), 'Ĺ', 'ĺ'), 'Ļ', 'ļ'), 'Ľ', 'ľ'), 'Ŀ', 'ŀ'), 'Ł', 'ł'), 'Ń', 'ń'), 'Ņ', 'ņ'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ĥ', 'ĥ'), 'Ħ', 'ħ'), 'Ĩ', 'ĩ'), 'Ī', 'ī'), 'Ĭ', 'ĭ'), 'Į', 'į'), 'Ĳ', 'ĳ'), 'Ĵ', 'ĵ'), 'Ķ', 'ķ'), 'Ĺ', 'ĺ'), 'Ļ', 'ļ'), 'Ľ', 'ľ'), 'Ŀ', 'ŀ'), 'Ł', 'ł'), 'Ń', 'ń'), 'Ņ', 'ņ'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ĥ', 'ĥ'), 'Ħ', 'ħ'), 'Ĩ', 'ĩ'), 'Ī', 'ī'), 'Ĭ', 'ĭ'), 'Į', 'į'), 'Ĳ', 'ĳ'), 'Ĵ', 'ĵ'), 'Ķ', 'ķ'), 'Ĺ', 'ĺ'), 'Ļ', 'ļ'), 'Ľ', 'ľ'), 'Ŀ', 'ŀ'), 'Ł', 'ł'), 'Ń', 'ń'), 'Ņ', 'ņ') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ň', 'ň'), 'Ŋ', 'ŋ'), 'Ō', 'ō'), 'Ŏ', 'ŏ'), 'Ő', 'ő'), 'Œ', 'œ'), 'Ŕ', 'ŕ'), 'Ŗ', 'ŗ'), 'Ř', 'ř'), 'Ś', 'ś'), 'Ŝ', 'ŝ'), 'Ş', 'ş'), 'Š', 'š'), 'Ţ', 'ţ'), 'Ť', 'ť'), 'Ŧ', 'ŧ'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ň', 'ň'), 'Ŋ', 'ŋ'), 'Ō', 'ō'), 'Ŏ', 'ŏ'), 'Ő', 'ő'), 'Œ', 'œ'), 'Ŕ', 'ŕ'), 'Ŗ', 'ŗ'), 'Ř', 'ř'), 'Ś', 'ś'), 'Ŝ', 'ŝ'), 'Ş', 'ş'), 'Š', 'š'), 'Ţ', 'ţ'), 'Ť', 'ť'), 'Ŧ', 'ŧ'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ň', 'ň'), 'Ŋ', 'ŋ'), 'Ō', 'ō'), 'Ŏ', 'ŏ'), 'Ő', 'ő'), 'Œ', 'œ'), 'Ŕ', 'ŕ'), 'Ŗ', 'ŗ'), 'Ř', 'ř'), 'Ś', 'ś'), 'Ŝ', 'ŝ'), 'Ş', 'ş'), 'Š', 'š'), 'Ţ', 'ţ'), 'Ť', 'ť'), 'Ŧ', 'ŧ') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ũ', 'ũ'), 'Ū', 'ū'), 'Ŭ', 'ŭ'), 'Ů', 'ů'), 'Ű', 'ű'), 'Ų', 'ų'), 'Ŵ', 'ŵ'), 'Ŷ', 'ŷ'), 'Ÿ', 'ÿ'), 'Ź', 'ź'), 'Ż', 'ż'), 'Ž', 'ž'), 'ẞ', 'ß'), 'K', 'k'), 'Å', 'å'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ũ', 'ũ'), 'Ū', 'ū'), 'Ŭ', 'ŭ'), 'Ů', 'ů'), 'Ű', 'ű'), 'Ų', 'ų'), 'Ŵ', 'ŵ'), 'Ŷ', 'ŷ'), 'Ÿ', 'ÿ'), 'Ź', 'ź'), 'Ż', 'ż'), 'Ž', 'ž'), 'ẞ', 'ß'), 'K', 'k'), 'Å', 'å'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ũ', 'ũ'), 'Ū', 'ū'), 'Ŭ', 'ŭ'), 'Ů', 'ů'), 'Ű', 'ű'), 'Ų', 'ų'), 'Ŵ', 'ŵ'), 'Ŷ', 'ŷ'), 'Ÿ', 'ÿ'), 'Ź', 'ź'), 'Ż', 'ż'), 'Ž', 'ž'), 'ẞ', 'ß'), 'K', 'k'), 'Å', 'å') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    INSERT INTO "stammsucheteile" (rowid, "nachnamegefaltet") SELECT "nr", "nachnamegefaltet" FROM "stammsuche" WHERE "referenz" = NEW."referenz";
    INSERT INTO "stammpersonenteile" (rowid, "personengefaltet") SELECT "nr", "personengefaltet" FROM "stammsuche" WHERE "referenz" = NEW."referenz";
    INSERT INTO "stammtelefonteile" (rowid, "telefonprivat", "telefongeschaeftlich", "telefonmobil", "telefonauto") SELECT "k"."nr", NEW."telefonprivat", NEW."telefongeschaeftlich", NEW."telefonmobil", NEW."telefonauto" FROM "stammsuche" AS "k" WHERE "k"."referenz" = NEW."referenz" AND COALESCE(NEW."telefonprivat", '') || COALESCE(NEW."telefongeschaeftlich", '') || COALESCE(NEW."telefonmobil", '') || COALESCE(NEW."telefonauto", '') <> '';
END;

CREATE TRIGGER "stammsuche_update" AFTER UPDATE OF "nachname", "referenz", "suchmerkmale", "telefonprivat", "telefongeschaeftlich", "telefonmobil", "telefonauto" ON "stamm" FOR EACH ROW
BEGIN
    DELETE FROM "stammsucheteile" WHERE rowid IN (SELECT "nr" FROM "stammsuche" WHERE "referenz" = OLD."referenz");
    DELETE FROM "stammpersonenteile" WHERE rowid IN (SELECT "nr" FROM "stammsuche" WHERE "referenz" = OLD."referenz");
    DELETE FROM "stammtelefonteile" WHERE rowid IN (SELECT "nr" FROM "stammsuche" WHERE "referenz" = OLD."referenz");
    DELETE FROM "stammsuche" WHERE "referenz" = OLD."referenz";
    INSERT INTO "stammsuche" ("nachnamegefaltet", "nachname", "referenz", "suchmerkmale", "suchmerkmalegefaltet", "kundennummer", "vorname", "namenzeile2", "nachnamelebenspartner", "personengefaltet") VALUES (lower(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(COALESCE(NEW."nachname", ''), 'À', 'à'), 'Á', 'á'), 'Â', 'â'), 'Ã', 'ã'), 'Ä', 'ä'), 'Å', 'å'), 'Æ', 'æ'), 'Ç', 'ç'), 'È', 'è'), 'É', 'é'), 'Ê', 'ê'), 'Ë', 'ë'), 'Ì', 'ì'), 'Í', 'í'), 'Î', 'î'), 'Ï', 'ï')), COALESCE(NEW."nachname", ''), NEW."referenz", NEW."suchmerkmale", lower(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NEW."suchmerkmale", 'À', 'à'), 'Á', 'á'), 'Â', 'â'), 'Ã', 'ã'), 'Ä', 'ä'), 'Å', 'å'), 'Æ', 'æ'), 'Ç', 'ç'), 'È', 'è'), 'É', 'é'), 'Ê', 'ê'), 'Ë', 'ë'), 'Ì', 'ì'), 'Í', 'í'), 'Î', 'î'), 'Ï', 'ï')), NEW."kundennummer", NEW."vorname", NEW."namenzeile2", NEW."nachnamelebenspartner", lower(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(COALESCE(NEW."kundennummer", '') || char(31) || COALESCE(NEW."vorname", '') || char(31) || COALESCE(NEW."namenzeile2", '') || char(31) || COALESCE(NEW."nachnamelebenspartner", '') || char(31), 'À', 'à'), 'Á', 'á'), 'Â', 'â'), 'Ã', 'ã'), 'Ä', 'ä'), 'Å', 'å'), 'Æ', 'æ'), 'Ç', 'ç'), 'È', 'è'), 'É', 'é'), 'Ê', 'ê'), 'Ë', 'ë'), 'Ì', 'ì'), 'Í', 'í'), 'Î', 'î'), 'Ï', 'ï')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ð', 'ð'), 'Ñ', 'ñ'), 'Ò', 'ò'), 'Ó', 'ó'), 'Ô', 'ô'), 'Õ', 'õ'), 'Ö', 'ö'), 'Ø', 'ø'), 'Ù', 'ù'), 'Ú', 'ú'), 'Û', 'û'), 'Ü', 'ü'), 'Ý', 'ý'), 'Þ', 'þ'), 'Ā', 'ā'), 'Ă', 'ă'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ð', 'ð'), 'Ñ', 'ñ'), 'Ò', 'ò'), 'Ó', 'ó'), 'Ô', 'ô'), 'Õ', 'õ'), 'Ö', 'ö'), 'Ø', 'ø'), 'Ù', 'ù'), 'Ú', 'ú'), 'Û', 'û'), 'Ü', 'ü'), 'Ý', 'ý'), 'Þ', 'þ'), 'Ā', 'ā'), 'Ă', 'ă'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ð', 'ð'), 'Ñ', 'ñ'), 'Ò', 'ò'), 'Ó', 'ó'), 'Ô', 'ô'), 'Õ', 'õ'), 'Ö', 'ö'), 'Ø', 'ø'), 'Ù', 'ù'), 'Ú', 'ú'), 'Û', 'û'), 'Ü', 'ü'), 'Ý', 'ý'), 'Þ', 'þ'), 'Ā', 'ā'), 'Ă', 'ă') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ą', 'ą'), 'Ć', 'ć'), 'Ĉ', 'ĉ'), 'Ċ', 'ċ'), 'Č', 'č'), 'Ď', 'ď'), 'Đ', 'đ'), 'Ē', 'ē'), 'Ĕ', 'ĕ'), 'Ė', 'ė'), 'Ę', 'ę'), 'Ě', 'ě'), 'Ĝ', 'ĝ'), 'Ğ', 'ğ'), 'Ġ', 'ġ'), 'Ģ', 'ģ'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ą', 'ą'), 'Ć', 'ć'), 'Ĉ', 'ĉ'), 'Ċ', 'ċ'), 'Č', 'č'), 'Ď', 'ď'), 'Đ', 'đ'), 'Ē', 'ē'), 'Ĕ', 'ĕ'), 'Ė', 'ė'), 'Ę', 'ę'), 'Ě', 'ě'), 'Ĝ', 'ĝ'), 'Ğ', 'ğ'), 'Ġ', 'ġ'), 'Ģ', 'ģ'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ą', 'ą'), 'Ć', 'ć'), 'Ĉ', 'ĉ'), 'Ċ', 'ċ'), 'Č', 'č'), 'Ď', 'ď'), 'Đ', 'đ'), 'Ē', 'ē'), 'Ĕ', 'ĕ'), 'Ė', 'ė'), 'Ę', 'ę'), 'Ě', 'ě'), 'Ĝ', 'ĝ'), 'Ğ', 'ğ'), 'Ġ', 'ġ'), 'Ģ', 'ģ') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ĥ', 'ĥ'), 'Ħ', 'ħ'), 'Ĩ', 'ĩ'), 'Ī', 'ī'), 'Ĭ', 'ĭ'), 'Į', 'į'), 'Ĳ', 'ĳ'), 'Ĵ', 'ĵ'), 'Ķ', 'ķ'), 'Ĺ', 'ĺ'), 'Ļ', 'ļ'), 'Ľ', 'ľ'), 'Ŀ', 'ŀ'), 'Ł', 'ł'), 'Ń', 'ń'), 'Ņ', 'ņ'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ĥ', 'ĥ'), 'Ħ', 'ħ'), 'Ĩ', 'ĩ'), 'Ī', 'ī'), 'Ĭ', 'ĭ'), 'Į', 'į'), 'Ĳ', 'ĳ'), 'Ĵ', 'ĵ'), 'Ķ', 'ķ'), 'Ĺ', 'ĺ'), 'Ļ', 'ļ'), 'Ľ', 'ľ'), 'Ŀ', 'ŀ'), 'Ł', 'ł'), 'Ń', 'ń'), 'Ņ', 'ņ'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ĥ', 'ĥ'), 'Ħ', 'ħ'), 'Ĩ', 'ĩ'), 'Ī', 'ī'), 'Ĭ', 'ĭ'), 'Į', 'į'), 'Ĳ', 'ĳ'), 'Ĵ', 'ĵ'), 'Ķ', 'ķ'), 'Ĺ', 'ĺ'), 'Ļ', 'ļ'), 'Ľ', 'ľ'), 'Ŀ', 'ŀ'), 'Ł', 'ł'), 'Ń', 'ń'), 'Ņ', 'ņ') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ň', 'ň'), 'Ŋ', 'ŋ'), 'Ō', 'ō'), 'Ŏ', 'ŏ'), 'Ő', 'ő'), 'Œ', 'œ'), 'Ŕ', 'ŕ'), 'Ŗ', 'ŗ'), 'Ř', 'ř'), 'Ś', 'ś'), 'Ŝ', 'ŝ'), 'Ş', 'ş'), 'Š', 'š'), 'Ţ', 'ţ'), 'Ť', 'ť'), 'Ŧ', 'ŧ'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ň', 'ň'), 'Ŋ', 'ŋ'), 'Ō', 'ō'), 'Ŏ', 'ŏ'), 'Ő', 'ő'), 'Œ', 'œ'), 'Ŕ', 'ŕ'), 'Ŗ', 'ŗ'), 'Ř', 'ř'), 'Ś', 'ś'), 'Ŝ', 'ŝ'), 'Ş', 'ş'), 'Š', 'š'), 'Ţ', 'ţ'), 'Ť', 'ť'), 'Ŧ', 'ŧ'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ň', 'ň'), 'Ŋ', 'ŋ'), 'Ō', 'ō'), 'Ŏ', 'ŏ'), 'Ő', 'ő'), 'Œ', 'œ'), 'Ŕ', 'ŕ'), 'Ŗ', 'ŗ'), 'Ř', 'ř'), 'Ś', 'ś'), 'Ŝ', 'ŝ'), 'Ş', 'ş'), 'Š', 'š'), 'Ţ', 'ţ'), 'Ť', 'ť'), 'Ŧ', 'ŧ') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "nachnamegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("nachnamegefaltet", 'Ũ', 'ũ'), 'Ū', 'ū'), 'Ŭ', 'ŭ'), 'Ů', 'ů'), 'Ű', 'ű'), 'Ų', 'ų'), 'Ŵ', 'ŵ'), 'Ŷ', 'ŷ'), 'Ÿ', 'ÿ'), 'Ź', 'ź'), 'Ż', 'ż'), 'Ž', 'ž'), 'ẞ', 'ß'), 'K', 'k'), 'Å', 'å'), "suchmerkmalegefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("suchmerkmalegefaltet", 'Ũ', 'ũ'), 'Ū', 'ū'), 'Ŭ', 'ŭ'), 'Ů', 'ů'), 'Ű', 'ű'), 'Ų', 'ų'), 'Ŵ', 'ŵ'), 'Ŷ', 'ŷ'), 'Ÿ', 'ÿ'), 'Ź', 'ź'), 'Ż', 'ż'), 'Ž', 'ž'), 'ẞ', 'ß'), 'K', 'k'), 'Å', 'å'), "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ũ', 'ũ'), 'Ū', 'ū'), 'Ŭ', 'ŭ'), 'Ů', 'ů'), 'Ű', 'ű'), 'Ų', 'ų'), 'Ŵ', 'ŵ'), 'Ŷ', 'ŷ'), 'Ÿ', 'ÿ'), 'Ź', 'ź'), 'Ż', 'ż'), 'Ž', 'ž'), 'ẞ', 'ß'), 'K', 'k'), 'Å', 'å') WHERE "referenz" = NEW."referenz" AND (("nachnamegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("suchmerkmalegefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')) OR ("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    INSERT INTO "stammsucheteile" (rowid, "nachnamegefaltet") SELECT "nr", "nachnamegefaltet" FROM "stammsuche" WHERE "referenz" = NEW."referenz";
    INSERT INTO "stammpersonenteile" (rowid, "personengefaltet") SELECT "nr", "personengefaltet" FROM "stammsuche" WHERE "referenz" = NEW."referenz";
    INSERT INTO "stammtelefonteile" (rowid, "telefonprivat", "telefongeschaeftlich", "telefonmobil", "telefonauto") SELECT "k"."nr", NEW."telefonprivat", NEW."telefongeschaeftlich", NEW."telefonmobil", NEW."telefonauto" FROM "stammsuche" AS "k" WHERE "k"."referenz" = NEW."referenz" AND COALESCE(NEW."telefonprivat", '') || COALESCE(NEW."telefongeschaeftlich", '') || COALESCE(NEW."telefonmobil", '') || COALESCE(NEW."telefonauto", '') <> '';
END;

CREATE TRIGGER "stammsuche_delete" AFTER DELETE ON "stamm" FOR EACH ROW
BEGIN
    DELETE FROM "stammsucheteile" WHERE rowid IN (SELECT "nr" FROM "stammsuche" WHERE "referenz" = OLD."referenz");
    DELETE FROM "stammpersonenteile" WHERE rowid IN (SELECT "nr" FROM "stammsuche" WHERE "referenz" = OLD."referenz");
    DELETE FROM "stammtelefonteile" WHERE rowid IN (SELECT "nr" FROM "stammsuche" WHERE "referenz" = OLD."referenz");
    DELETE FROM "stammsuche" WHERE "referenz" = OLD."referenz";
END;

CREATE TRIGGER "stammsuche_listenspalten" AFTER UPDATE OF "kundennummer", "vorname", "namenzeile2", "nachnamelebenspartner" ON "stamm" FOR EACH ROW
BEGIN
    UPDATE "stammsuche" SET "kundennummer" = NEW."kundennummer", "vorname" = NEW."vorname", "namenzeile2" = NEW."namenzeile2", "nachnamelebenspartner" = NEW."nachnamelebenspartner", "personengefaltet" = lower(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(COALESCE(NEW."kundennummer", '') || char(31) || COALESCE(NEW."vorname", '') || char(31) || COALESCE(NEW."namenzeile2", '') || char(31) || COALESCE(NEW."nachnamelebenspartner", '') || char(31), 'À', 'à'), 'Á', 'á'), 'Â', 'â'), 'Ã', 'ã'), 'Ä', 'ä'), 'Å', 'å'), 'Æ', 'æ'), 'Ç', 'ç'), 'È', 'è'), 'É', 'é'), 'Ê', 'ê'), 'Ë', 'ë'), 'Ì', 'ì'), 'Í', 'í'), 'Î', 'î'), 'Ï', 'ï')) WHERE "referenz" = NEW."referenz";
    UPDATE "stammsuche" SET "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ð', 'ð'), 'Ñ', 'ñ'), 'Ò', 'ò'), 'Ó', 'ó'), 'Ô', 'ô'), 'Õ', 'õ'), 'Ö', 'ö'), 'Ø', 'ø'), 'Ù', 'ù'), 'Ú', 'ú'), 'Û', 'û'), 'Ü', 'ü'), 'Ý', 'ý'), 'Þ', 'þ'), 'Ā', 'ā'), 'Ă', 'ă') WHERE "referenz" = NEW."referenz" AND (("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ą', 'ą'), 'Ć', 'ć'), 'Ĉ', 'ĉ'), 'Ċ', 'ċ'), 'Č', 'č'), 'Ď', 'ď'), 'Đ', 'đ'), 'Ē', 'ē'), 'Ĕ', 'ĕ'), 'Ė', 'ė'), 'Ę', 'ę'), 'Ě', 'ě'), 'Ĝ', 'ĝ'), 'Ğ', 'ğ'), 'Ġ', 'ġ'), 'Ģ', 'ģ') WHERE "referenz" = NEW."referenz" AND (("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ĥ', 'ĥ'), 'Ħ', 'ħ'), 'Ĩ', 'ĩ'), 'Ī', 'ī'), 'Ĭ', 'ĭ'), 'Į', 'į'), 'Ĳ', 'ĳ'), 'Ĵ', 'ĵ'), 'Ķ', 'ķ'), 'Ĺ', 'ĺ'), 'Ļ', 'ļ'), 'Ľ', 'ľ'), 'Ŀ', 'ŀ'), 'Ł', 'ł'), 'Ń', 'ń'), 'Ņ', 'ņ') WHERE "referenz" = NEW."referenz" AND (("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ň', 'ň'), 'Ŋ', 'ŋ'), 'Ō', 'ō'), 'Ŏ', 'ŏ'), 'Ő', 'ő'), 'Œ', 'œ'), 'Ŕ', 'ŕ'), 'Ŗ', 'ŗ'), 'Ř', 'ř'), 'Ś', 'ś'), 'Ŝ', 'ŝ'), 'Ş', 'ş'), 'Š', 'š'), 'Ţ', 'ţ'), 'Ť', 'ť'), 'Ŧ', 'ŧ') WHERE "referenz" = NEW."referenz" AND (("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    UPDATE "stammsuche" SET "personengefaltet" = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("personengefaltet", 'Ũ', 'ũ'), 'Ū', 'ū'), 'Ŭ', 'ŭ'), 'Ů', 'ů'), 'Ű', 'ű'), 'Ų', 'ų'), 'Ŵ', 'ŵ'), 'Ŷ', 'ŷ'), 'Ÿ', 'ÿ'), 'Ź', 'ź'), 'Ż', 'ż'), 'Ž', 'ž'), 'ẞ', 'ß'), 'K', 'k'), 'Å', 'å') WHERE "referenz" = NEW."referenz" AND (("personengefaltet" GLOB ('*[^' || char(1) || '-~äöüßéèçó]*')));
    DELETE FROM "stammpersonenteile" WHERE rowid IN (SELECT "nr" FROM "stammsuche" WHERE "referenz" = NEW."referenz");
    INSERT INTO "stammpersonenteile" (rowid, "personengefaltet") SELECT "nr", "personengefaltet" FROM "stammsuche" WHERE "referenz" = NEW."referenz";
END;
