CREATE COLLATION IF NOT EXISTS "kalvero_de" (provider = icu, locale = 'de-DE-u-kf-upper');

CREATE TABLE "stamm" (
    "referenz" double precision NOT NULL,
    "kundennummer" varchar(25),
    "filialnummer" double precision,
    "nachname" varchar(50),
    "vorname" varchar(40),
    "namenzeile2" varchar(50),
    "namenzeile3" varchar(50),
    "strassehausnr" varchar(50),
    "plz" varchar(5),
    "ort" varchar(45),
    "land" varchar(20),
    "anrede" varchar(25),
    "titel" varchar(20),
    "geburtsdatum" timestamp(0),
    "telefonprivat" varchar(50),
    "telefongeschaeftlich" varchar(50),
    "telefonauto" varchar(50),
    "telefonmobil" varchar(50),
    "telefax" varchar(50),
    "internet" varchar(50),
    "vbktonr1" varchar(25),
    "vbktonr2" varchar(25),
    "vbktonr3" varchar(25),
    "vbktonr4" varchar(25),
    "vbktonr5" varchar(25),
    "wohnstatus" varchar(20),
    "nachnamelebenspartner" varchar(40),
    "vornamelebenspartner" varchar(30),
    "gebdatlebenspartner" timestamp(0),
    "kind1" varchar(30),
    "gebdatkind1" timestamp(0),
    "kind2" varchar(30),
    "gebdatkind2" timestamp(0),
    "kind3" varchar(30),
    "gebdatkind3" timestamp(0),
    "kind4" varchar(30),
    "gebdatkind4" timestamp(0),
    "kind5" varchar(30),
    "gebdatkind5" timestamp(0),
    "geschaeftsstelle" varchar(20),
    "beruf" varchar(50),
    "berufehepartner" varchar(50),
    "bemerkungenfamilie" text,
    "bemerkungenallgemein" text,
    "arbeitgeber" varchar(40),
    "arbeitgeberehepartner" varchar(40),
    "anredeschluessel" double precision,
    "familienstand" varchar(20),
    "geburtsname" varchar(25),
    "laenderkuerzel" varchar(5),
    "staatsangehoerigkeit" varchar(20),
    "gschluessel" double precision,
    "reserve1" varchar(25),
    "reserve2" varchar(25),
    "reserve3" varchar(25),
    "reserve4" varchar(25),
    "reserve5" varchar(25),
    "adressbuch" boolean DEFAULT FALSE,
    "betreuerdb" varchar(40),
    "wphg_vom" timestamp(0),
    "risikoklasse" varchar(3),
    "vbkto01name" varchar(50),
    "vbkto02name" varchar(50),
    "vbkto03name" varchar(50),
    "vbkto04name" varchar(50),
    "vbkto05name" varchar(50),
    "email" varchar(50),
    "kdgroup" varchar(30),
    "suchmerkmale" varchar(250),
    "zastlimiteur" double precision,
    "zastlimitdbbaueur" double precision,
    "zastlimitandereeur" double precision,
    "er" varchar(1),
    "nvbescheinigung" boolean DEFAULT FALSE,
    "nvablaufdatum" timestamp(0),
    "evdaten" boolean DEFAULT FALSE,
    "evdatenabgelehnt" boolean DEFAULT FALSE,
    "legiart" varchar(20),
    "ausstellungsdatum" timestamp(0),
    "behoerde" varchar(50),
    "leginummer" varchar(20),
    "legiart2" varchar(20),
    "ausstellungsdatum2" timestamp(0),
    "behoerde2" varchar(50),
    "leginummer2" varchar(20),
    "alter" smallint,
    "kontakterham" timestamp(0),
    "kontakterhvon" varchar(50),
    "adressebild" varchar(255),
    "briefanrede1" varchar(200),
    "zahlungsbedingung" smallint,
    "umsatzsteuerid" varchar(20),
    "umsatzsteuerausweis" boolean DEFAULT FALSE,
    "schreibzeichen" varchar(5),
    "email2" varchar(50),
    "email3" varchar(50),
    "sozialversicherungsnr" varchar(50),
    "sozialversicherungsnrlp" varchar(50),
    "kundenklassetext" varchar(50),
    "kundenklassefarbe" integer,
    "kontonummer" varchar(50),
    "bank" varchar(50),
    "bankleitzahl" double precision,
    "kontoinhaber" varchar(50),
    "geburtsnamekunde" varchar(40),
    "hochzeitsdatum" timestamp(0),
    "vbkto01blz" integer,
    "vbkto02blz" integer,
    "vbkto03blz" integer,
    "vbkto04blz" integer,
    "vbkto05blz" integer,
    "vbkto01bank" varchar(50),
    "vbkto02bank" varchar(50),
    "vbkto03bank" varchar(50),
    "vbkto04bank" varchar(50),
    "vbkto05bank" varchar(50),
    "güterstand" varchar(50),
    "steuerklasse" varchar(10),
    "steuerklassepartner" varchar(10),
    "jahresbruttoeinkommen" double precision,
    "jahresbruttoeinkommenpartner" double precision,
    "jahresnettoeinkommen" double precision,
    "jahresnettoeinkommenpartner" double precision,
    "blz" double precision,
    "kundeseit" timestamp(0),
    "geburtsort" varchar(30),
    "geburtsortpartner" varchar(30),
    "steuernummer" varchar(50),
    "steuernummerpartner" varchar(50),
    "krankenkasse" varchar(50),
    "krankenkassepartner" varchar(50),
    "krankenkassenr" varchar(50),
    "krankenkassenrpartner" varchar(50),
    "steuerklassekinder" varchar(3),
    "steuerklassekinderpartner" varchar(3),
    "ertrag" double precision,
    "kosten" double precision,
    "deckungsbeitrag" double precision,
    "legiablauf" timestamp(0),
    "legiablauf2" timestamp(0),
    "wphgablauf" timestamp(0),
    "zuversteuerndeseinkommen" double precision,
    "zuversteuerndeseinkommenpartner" double precision,
    "arbgeberseit" timestamp(0),
    "arbgeberseitpartner" timestamp(0),
    "kirchensteuersatz" double precision,
    "kirchensteuersatzpartner" double precision,
    "lebenspartnertitel" varchar(50),
    "nichtinlisteanzeigen" boolean DEFAULT FALSE,
    "keinnewsletter" boolean DEFAULT FALSE,
    "meldeadresse" varchar(255),
    "peb" boolean DEFAULT FALSE,
    "finanzamt" varchar(50),
    "finanzamtpartner" varchar(50),
    "steuerberater" varchar(50),
    "steuerberaterpartner" varchar(50),
    "staatsangehoerigkeitpartner" varchar(20),
    "personalnummer" integer,
    "datumneu" timestamp(0),
    "datumgeaendert" timestamp(0),
    "benutzerneu" varchar(50),
    "benutzergeaendert" varchar(50),
    "iban" varchar(50),
    "bic" varchar(20),
    "kostenvermittler" double precision,
    "ertragrechnung" double precision,
    "leistungsspiegel" boolean DEFAULT FALSE,
    "exportoutlook" boolean DEFAULT FALSE,
    "anredelebenspartner" varchar(15),
    "anlagekontonummer" varchar(25),
    "bankleitzahldepot" double precision,
    "depotkontonummer" varchar(25),
    "gebkal" boolean DEFAULT FALSE,
    "gebkalpartner" boolean DEFAULT FALSE,
    "gebkalkinder" boolean DEFAULT FALSE,
    "archivreferenz" varchar(100),
    "steueridnr" varchar(20),
    "steueridnrpartner" varchar(20),
    "verstorben" boolean DEFAULT FALSE,
    "verstorbenlebenspartner" boolean DEFAULT FALSE,
    "btarif" boolean DEFAULT FALSE,
    "btariflebenspartner" boolean DEFAULT FALSE,
    "kontaktverbund" varchar(25),
    "stundensatz" double precision,
    "googleid" varchar(50),
    "googleupdatedutc" timestamp(0),
    "pnachname" varchar(40),
    "pvorname" varchar(40),
    "pfarbe" integer,
    "kilometer" integer,
    "latitude" double precision,
    "longitude" double precision,
    "kmluftlinie" double precision,
    "bundesland" varchar(50),
    "region" varchar(50),
    "telefonmobillebenspartner" varchar(50),
    "bemerkungtext" text,
    "pseudonymisiert" text,
    "loeschvormerkungdatum" timestamp(0),
    "loeschvormerkunggrund" varchar(250),
    PRIMARY KEY ("referenz")
);

CREATE TABLE "leistungen" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "referenz" double precision,
    "key" varchar(8),
    "leistungsart" varchar(50),
    "status" varchar(20),
    "statusdatum" timestamp(0),
    "wiedervorlagedatum" timestamp(0),
    "institut" varchar(50),
    "volumen" double precision,
    "ablaufdatum" timestamp(0),
    "bemerkung" varchar(255),
    "nachname" varchar(50),
    "vorname" varchar(50),
    "kundennummer" varchar(25),
    "leistguid" varchar(38),
    "terminart" integer,
    "versicherungsnehmer" varchar(50),
    "versicherteperson" varchar(50),
    PRIMARY KEY ("id")
);

CREATE TABLE "geburtsdaten" (
    "geburtsdatum" timestamp(0),
    "nachname" varchar(50),
    "vorname" varchar(40),
    "referenz" double precision,
    "telefon" varchar(50),
    "mobiltelefon" varchar(50),
    "alter" smallint,
    "kundennummer" varchar(25),
    "gebdatlfd" timestamp(0),
    "email" varchar(50),
    "gebkal" boolean DEFAULT FALSE,
    "gebguid" varchar(38) NOT NULL,
    "terminart" integer,
    "pfarbe" integer,
    "pnachname" varchar(40),
    "pvorname" varchar(40),
    "personalnummer" integer,
    PRIMARY KEY ("gebguid")
);

CREATE TABLE "telefonnummern" (
    "telefonnummer" varchar(25) NOT NULL,
    "kundennummer" varchar(13),
    "apid" varchar(38),
    "teilnehmer" varchar(150),
    PRIMARY KEY ("telefonnummer")
);

CREATE TABLE "stammeinwilligung" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "referenz" double precision NOT NULL,
    "datum" timestamp(0),
    "fassung" timestamp(0),
    "ipadresse" varchar(70),
    "art" varchar(70),
    "sonstiges" text,
    PRIMARY KEY ("id")
);

CREATE TABLE "kdgroup" (
    "kundengruppe" varchar(30) NOT NULL,
    PRIMARY KEY ("kundengruppe")
);

CREATE TABLE "kundenklassen" (
    "kundenklassetext" varchar(50) NOT NULL,
    "kundenklassefarbe" integer,
    PRIMARY KEY ("kundenklassetext")
);

CREATE TABLE "betreuer" (
    "name" varchar(40) NOT NULL,
    "telefon" varchar(25),
    "betreueremail" varchar(150),
    "notiz" varchar(50),
    PRIMARY KEY ("name")
);

CREATE TABLE "kontaktvon" (
    "kontaktvon" varchar(50) NOT NULL,
    "notiz" varchar(50),
    PRIMARY KEY ("kontaktvon")
);

CREATE TABLE "filialen" (
    "filiale" varchar(20) NOT NULL,
    "stellennummer" double precision NOT NULL,
    PRIMARY KEY ("filiale", "stellennummer")
);

CREATE TABLE "suchmerk" (
    "suchmerkmale" varchar(80) NOT NULL,
    PRIMARY KEY ("suchmerkmale")
);

CREATE TABLE "wohnst" (
    "wohnstatus" varchar(20) NOT NULL,
    PRIMARY KEY ("wohnstatus")
);

CREATE TABLE "famstand" (
    "familienstand" varchar(25) NOT NULL,
    PRIMARY KEY ("familienstand")
);

CREATE TABLE "geschlecht" (
    "geschlecht" varchar(20) NOT NULL,
    PRIMARY KEY ("geschlecht")
);

CREATE TABLE "anrede" (
    "anredeschluessel" double precision NOT NULL,
    PRIMARY KEY ("anredeschluessel")
);

CREATE TABLE "leistungsart" (
    "key" varchar(8) NOT NULL,
    "leistungsart" varchar(50),
    "benutzen" boolean DEFAULT FALSE,
    PRIMARY KEY ("key")
);

CREATE TABLE "kontaktarten" (
    "kontaktart" varchar(50) NOT NULL,
    "gbeginn" timestamp(0),
    "gende" timestamp(0),
    "artikelnummer" varchar(13),
    PRIMARY KEY ("kontaktart")
);

CREATE TABLE "laender" (
    "laenderkuerzel" varchar(5) NOT NULL,
    "land" varchar(20),
    "iso-waehrung" varchar(5),
    "laenderschluessel" varchar(3),
    "maut" double precision,
    "iso3166lk2" varchar(2),
    "landgerman" varchar(50),
    "landenglish" varchar(50),
    "landfrench" varchar(50),
    "iso3166lk3" varchar(3),
    "iso3166num" integer,
    "domainendung" varchar(5),
    "dpdlkz" varchar(3),
    "dpdcode" integer,
    "isowaehrung" varchar(5),
    "kfzlkz" varchar(5),
    "lkzalt" varchar(5),
    PRIMARY KEY ("laenderkuerzel")
);

CREATE TABLE "plz" (
    "plzguid" varchar(38) NOT NULL,
    "laenderkuerzel" varchar(5),
    "plz" varchar(10),
    "ort" varchar(60),
    "ortsklasse" varchar(1),
    "region" varchar(50),
    "regionkurz" varchar(5),
    PRIMARY KEY ("plzguid")
);

CREATE TABLE "blz" (
    "blzguid" varchar(38) NOT NULL,
    "bankleitzahl" integer,
    "plz" varchar(10),
    "ort" varchar(60),
    "bankbezeichnung" varchar(100),
    "laenderkuerzel" varchar(5),
    "bic" varchar(50),
    PRIMARY KEY ("blzguid")
);

CREATE TABLE "vorwahlen" (
    "vorwahl" varchar(11),
    "land" varchar(40),
    "ort" varchar(60),
    "vwguid" varchar(38) NOT NULL,
    PRIMARY KEY ("vwguid")
);

CREATE TABLE "dbversion" (
    "dversion" timestamp(0) NOT NULL,
    "dpflege" timestamp(0),
    PRIMARY KEY ("dversion")
);

CREATE TABLE "sysdat" (
    "namek" varchar(50) NOT NULL,
    "grafik" bytea,
    "grafikunterschrift" bytea,
    "buchungsjahr" integer,
    "wkndatum" timestamp(0),
    "kursedatum" timestamp(0),
    "updatesdatum" timestamp(0),
    "fbnachname" varchar(50),
    "fbvorname" varchar(50),
    "fbfilialenummer" varchar(3),
    "fbstrasse" varchar(50),
    "fbplz" varchar(5),
    "fbort" varchar(50),
    "fblkuerzel" varchar(5),
    "fbland" varchar(50),
    "fbtelefonprivat" varchar(50),
    "fbtelefongesch" varchar(50),
    "fbmobiltelefon" varchar(50),
    "fbtelefax" varchar(50),
    "fbemail" varchar(50),
    "fbinternet" varchar(50),
    "fbz1" varchar(50),
    "fbz2" varchar(50),
    "fbz3" varchar(50),
    "emailabsendername" varchar(75),
    "emailabsenderorganisation" varchar(75),
    "emailabsenderadresse" varchar(75),
    "emailbenutzerkonto" varchar(75),
    "emailbenutzerpasswort" varchar(255),
    "emailposteingangsserver" varchar(50),
    "emaipostausgangsserver" varchar(50),
    "emailbenutzerkontosmtp" varchar(75),
    "emailbenutzerpasswortsmtp" varchar(255),
    "emailauthent" boolean DEFAULT FALSE,
    "emailpopport" smallint,
    "emailsmtpport" smallint,
    "datenuebernahmeerfolgt" boolean DEFAULT FALSE,
    "hilfetexte" boolean DEFAULT FALSE,
    "datumbeginnlfdmonat" timestamp(0),
    "datumendelfdmonat" timestamp(0),
    "datumbeginnlfdjahr" timestamp(0),
    "datumendelfdjahr" timestamp(0),
    "datumbiswv" timestamp(0),
    "vermittlertext" varchar(100),
    "pruduktschluesselinstitut" varchar(10),
    "filterstatistikstart" timestamp(0),
    "filterstatistikende" timestamp(0),
    "msn01" varchar(15),
    "msn02" varchar(15),
    "msn03" varchar(15),
    "msn04" varchar(15),
    "msn05" varchar(15),
    "msn01rep" boolean DEFAULT FALSE,
    "msn02rep" boolean DEFAULT FALSE,
    "msn03rep" boolean DEFAULT FALSE,
    "msn04rep" boolean DEFAULT FALSE,
    "msn05rep" boolean DEFAULT FALSE,
    "msn01text" varchar(30),
    "msn02text" varchar(30),
    "msn03text" varchar(30),
    "msn04text" varchar(30),
    "msn05text" varchar(30),
    "fbstundensatz" double precision,
    "ar01per" smallint,
    "ar02per" smallint,
    "ar03per" smallint,
    "ar01an" smallint,
    "ar02an" smallint,
    "ar03an" smallint,
    "ze01per" smallint,
    "ze01an" smallint,
    "letztermailtransfer" timestamp(0),
    "serienbrieftext" text,
    "kalenderactive" boolean DEFAULT FALSE,
    "datumupdate" timestamp(0),
    "datumverbuchungskontrolle" timestamp(0),
    "datumtodotoday" timestamp(0),
    "emailsignatur" bytea,
    "synctermine" timestamp(0),
    "mwstsatz01" double precision,
    "mwstsatz02" double precision,
    "programmtext" varchar(50),
    "anzeigegeburtstage" boolean DEFAULT FALSE,
    "anzeigewiedervorlagen" boolean DEFAULT FALSE,
    "terminlistevon" timestamp(0),
    "terminlistebis" timestamp(0),
    "ostreldss" timestamp(0),
    "ostrelglobal" boolean DEFAULT FALSE,
    "hilfepanel" boolean DEFAULT FALSE,
    "kopfrechts" text,
    "benutzerverwaltung" boolean DEFAULT FALSE,
    "personalnummermailversand" integer,
    "mailperostrel" boolean DEFAULT FALSE,
    "fbvermittlernummer0" varchar(15),
    "fbvermittlernummer1" varchar(15),
    "fbvermittlernummer2" varchar(15),
    "datenaustausch" text,
    "aktivitaetenkalender" boolean DEFAULT FALSE,
    "provisionsanteil" double precision,
    "provisionsanteilneugeschaeft" double precision,
    "kopflinksoben" text,
    "fusslinks" text,
    "fussmitte" text,
    "fussrechts" text,
    "absenderzeile" text,
    "serienbriefbetreff" text,
    "serienbriefgruss" text,
    "unternehmensadresse" text,
    "dokuneu" boolean DEFAULT FALSE,
    "dbrep" timestamp(0),
    "dbver" timestamp(0),
    "reiterbriefe" boolean DEFAULT FALSE,
    "reiterstamm2" boolean DEFAULT FALSE,
    "reiteremails" boolean DEFAULT FALSE,
    "reiterbem2" boolean DEFAULT FALSE,
    "reiterdepot" boolean DEFAULT FALSE,
    "fbpasswort" varchar(255),
    "dsstransferkey" varchar(13),
    "bereichdb" varchar(25),
    "dummi" boolean DEFAULT FALSE,
    "ostrelkundennummer" varchar(13),
    "tapiaktiv" boolean DEFAULT FALSE,
    PRIMARY KEY ("namek")
);

CREATE TABLE "jahrdat" (
    "datummonatbeginn" timestamp(0),
    "datummonatende" timestamp(0),
    "datumjahrbeginn" timestamp(0),
    "datumjahrende" timestamp(0),
    "referenz" integer GENERATED BY DEFAULT AS IDENTITY,
    PRIMARY KEY ("referenz")
);

CREATE TABLE "hinweisdaten" (
    "id" varchar(10) NOT NULL,
    "aktualisieren" timestamp(0),
    "aktualisiert" timestamp(0),
    "anzahlwiedervorlagen" integer,
    "anzahlaufgaben" integer,
    "anzahlkursziel" integer,
    "anzahlstoploss" integer,
    "anzahllaufzeitende" integer,
    "anzahltermineheute" integer,
    "anzahlemailsserver" integer,
    "anzahlemailsunbearbeitet" integer,
    "anzahlemailsungelesen" integer,
    PRIMARY KEY ("id")
);

CREATE TABLE "eigeneberichte" (
    "berichtsname" varchar(50) NOT NULL,
    "formular" varchar(50),
    PRIMARY KEY ("berichtsname")
);

CREATE TABLE "schluesselzaehler" (
    "tabelle" varchar(30) NOT NULL,
    "wert" double precision,
    PRIMARY KEY ("tabelle")
);

CREATE TABLE "personal" (
    "personalnummer" integer NOT NULL,
    "nachname" varchar(40),
    "vorname" varchar(40),
    "adresszeile2" varchar(40),
    "adresszeile3" varchar(40),
    "strasse" varchar(40),
    "hausnummer" varchar(10),
    "postleitzahl" varchar(6),
    "ort" varchar(40),
    "laenderkuerzel" varchar(5),
    "land" varchar(40),
    "laenderkennzeichen" boolean DEFAULT FALSE,
    "adressanrede" varchar(15),
    "briefanrede1" varchar(255),
    "adressebild" varchar(255),
    "telefon" varchar(30),
    "telefax" varchar(50),
    "mobiltelefon" varchar(50),
    "email" varchar(50),
    "geburtsdatum" timestamp(0),
    "geschlecht" varchar(20),
    "familienstand" varchar(25),
    "abteilung" varchar(40),
    "telefondw" varchar(30),
    "taetigkeit" varchar(50),
    "betriebsstaette" varchar(50),
    "arbeitsgruppe" varchar(40),
    "personalnummervg" integer,
    "schreibzeichen" varchar(50),
    "unterzeichner" varchar(50),
    "eintrittsdatum" timestamp(0),
    "austrittsdatum" timestamp(0),
    "benutzerkuerzelaccess" varchar(20),
    "passwort" varchar(255),
    "urlaubsanspruch" boolean DEFAULT FALSE,
    "farbe" integer,
    "shape" integer,
    "mo" double precision,
    "di" double precision,
    "mi" double precision,
    "do" double precision,
    "fr" double precision,
    "sa" double precision,
    "so" double precision,
    "kind1" timestamp(0),
    "kind2" timestamp(0),
    "kind3" timestamp(0),
    "kind4" timestamp(0),
    "kind5" timestamp(0),
    "bezeichnungarbeitsplan" varchar(50),
    "ressource" integer,
    "emailfirma" varchar(50),
    "urlaubsanspruchtage" double precision,
    "kmsatz" double precision,
    "stundensatz" double precision,
    "stundensatzintern" double precision,
    "bemerkungen" text,
    "loginname" varchar(50),
    "fullname" varchar(50),
    "password" varchar(255),
    "lastaccess" timestamp(0),
    "enabled" boolean DEFAULT FALSE,
    "createddate" timestamp(0),
    "lastacctime" timestamp(0),
    "createdtime" timestamp(0),
    "accesscount" integer,
    "kontoname" varchar(50),
    "emailabsendername" varchar(75),
    "emailabsenderorganisation" varchar(75),
    "emailabsenderadresse" varchar(75),
    "emailbenutzerkonto" varchar(75),
    "emailbenutzerpasswort" varchar(255),
    "emailposteingangsserver" varchar(50),
    "emaipostausgangsserver" varchar(50),
    "emailbenutzerkontosmtp" varchar(75),
    "emailbenutzerpasswortsmtp" varchar(255),
    "emailauthent" boolean DEFAULT FALSE,
    "emailpopport" integer,
    "emailsmtpport" integer,
    "emailsignatur" text,
    "beiemailempfangmiteinbeziehen" boolean DEFAULT FALSE,
    "emailpool" boolean DEFAULT FALSE,
    "briefanrede2" varchar(40),
    "sprache" varchar(50),
    "emailpopssl" boolean DEFAULT FALSE,
    "emailsmtpssl" boolean DEFAULT FALSE,
    "grussma" text,
    PRIMARY KEY ("personalnummer")
);

CREATE TABLE "abteilungen" (
    "abteilung" varchar(50) NOT NULL,
    PRIMARY KEY ("abteilung")
);

CREATE TABLE "arbeitsgruppen" (
    "arbeitsgruppe" varchar(40) NOT NULL,
    PRIMARY KEY ("arbeitsgruppe")
);

CREATE TABLE "betriebsstaetten" (
    "betriebsstaette" varchar(50) NOT NULL,
    PRIMARY KEY ("betriebsstaette")
);

CREATE TABLE "arbeitsplan" (
    "bezeichnung" varchar(50) NOT NULL,
    "mo" double precision,
    "di" double precision,
    "mi" double precision,
    "do" double precision,
    "fr" double precision,
    "sa" double precision,
    "so" double precision,
    PRIMARY KEY ("bezeichnung")
);

CREATE TABLE "groups" (
    "groupid" integer GENERATED BY DEFAULT AS IDENTITY,
    "groupname" varchar(50),
    "description" varchar(50),
    PRIMARY KEY ("groupid")
);

CREATE TABLE "groupmembers" (
    "username" varchar(50) NOT NULL,
    "groupname" varchar(50),
    PRIMARY KEY ("username")
);

CREATE TABLE "groupaccess" (
    "groupname" varchar(50) NOT NULL,
    "permission" varchar(50) NOT NULL,
    PRIMARY KEY ("groupname", "permission")
);

CREATE TABLE "useraccess" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "username" varchar(50),
    "permission" varchar(50),
    PRIMARY KEY ("id")
);

CREATE TABLE "permissions" (
    "permission" varchar(50) NOT NULL,
    "items" text,
    "action" integer,
    "formname" varchar(50),
    PRIMARY KEY ("permission")
);

CREATE TABLE "abschl" (
    "nummer" integer GENERATED BY DEFAULT AS IDENTITY,
    "referenz" double precision,
    "datum" timestamp(0),
    "institut" varchar(10),
    "produktschluessel" varchar(13),
    "laufzeit" double precision,
    "unterkonto" double precision,
    "prolongation" boolean DEFAULT FALSE,
    "nominalmarge" double precision,
    "einstand" double precision,
    "bearbeitungsgebuehr" double precision,
    "margebank" double precision,
    "neugeschaeft" boolean DEFAULT FALSE,
    "abgerechnet" boolean DEFAULT FALSE,
    "beschreibung" varchar(50),
    "sonstigertext" varchar(50),
    "reserve1" varchar(20),
    "differenz" double precision,
    "nachname" varchar(50),
    "vorname" varchar(40),
    "verbuchungsdatum" timestamp(0),
    "vertragsdatum" timestamp(0),
    "fonds" varchar(50),
    "umsatzeuro" double precision,
    "proveuro" double precision,
    "provgebeuro" double precision,
    "gbm" varchar(3),
    "druckdatum" timestamp(0),
    "rateeur" double precision,
    "bgeur" double precision,
    "provbankeur" double precision,
    "bonuseur" double precision,
    "differenzeur" double precision,
    "fg" varchar(3),
    "prospektdws" boolean DEFAULT FALSE,
    "bewertung" double precision,
    "isin" varchar(13),
    "wkn" varchar(10),
    "fondsboni" double precision,
    "kundebis1jahr" boolean DEFAULT FALSE,
    "kundeab1jahr" boolean DEFAULT FALSE,
    "filialnummer" double precision,
    "kontonummer" varchar(25),
    "blz" double precision,
    "stueck" double precision,
    "limit" double precision,
    "boersenplatz" varchar(25),
    "gueltigbis" timestamp(0),
    "tagesgueltig" boolean DEFAULT FALSE,
    "ultimo" boolean DEFAULT FALSE,
    "zusatzvermerk" varchar(100),
    "stopbuy" boolean DEFAULT FALSE,
    "stoploss" boolean DEFAULT FALSE,
    "besonderervermerk" varchar(250),
    "kaufkurs" double precision,
    "anlage1" boolean DEFAULT FALSE,
    "anlage2" boolean DEFAULT FALSE,
    "anlage3" boolean DEFAULT FALSE,
    "kursbrutto" double precision,
    "ausgabeaufschlag" double precision,
    "meldepflichtig" boolean DEFAULT FALSE,
    "kauf" boolean DEFAULT FALSE,
    "verkauf" boolean DEFAULT FALSE,
    "zeichnung" boolean DEFAULT FALSE,
    "meldepflichtigkredit" boolean DEFAULT FALSE,
    "pgtext" varchar(25),
    "produktgruppe" double precision,
    "pbpreismodell" boolean DEFAULT FALSE,
    "zahlungsweise" varchar(50),
    "laufzeitjahre" double precision,
    "premium" boolean DEFAULT FALSE,
    "nominalzinssatz" double precision,
    "disagio" double precision,
    "effektivzinssatz" double precision,
    "fganteil" double precision,
    "fgdatum" timestamp(0),
    "fgherkunft" varchar(50),
    "ddepotnummer" varchar(25),
    "dkontonummer" varchar(25),
    "ddepotinhaber" varchar(40),
    "dbevollmaechtigter" varchar(40),
    "daenderung" boolean DEFAULT FALSE,
    "dstreichung" boolean DEFAULT FALSE,
    "dnominale" double precision,
    "dwaehrung" varchar(3),
    "dbilligstbestens" boolean DEFAULT FALSE,
    "dkundeninitiative" boolean DEFAULT FALSE,
    "dtelefonisch" boolean DEFAULT FALSE,
    "dpersoenlichfaxbrief" boolean DEFAULT FALSE,
    "dverkaufsunterlliegenvor" boolean DEFAULT FALSE,
    "dfassungvom" timestamp(0),
    "dtelefauftrag" boolean DEFAULT FALSE,
    "dtransaktionsmodell" double precision,
    "berechnungsformel" integer,
    "devisenkurs" double precision,
    "provisionanvermittler" double precision,
    "widerrufen" boolean DEFAULT FALSE,
    "bav" boolean DEFAULT FALSE,
    "bavlastschrift" boolean DEFAULT FALSE,
    "bavbeitragag" double precision,
    "bavbeitragan" double precision,
    "kursfaktor" double precision,
    "bavnamean" varchar(50),
    "abbemerkung" varchar(250),
    "stornoreserve" double precision,
    "abschlussmitarbeit" varchar(40),
    "veverschenkt" boolean DEFAULT FALSE,
    "stornohaftungbis" timestamp(0),
    "jahr" integer,
    "zusatzprovision" integer,
    "focusstatistik" boolean DEFAULT FALSE,
    "provider" varchar(50),
    "schaetzkosten" double precision,
    "stornohaftungvon" timestamp(0),
    "stornohaftungursprungsbetrag" double precision,
    "vl" boolean DEFAULT FALSE,
    "ablaufdatum" timestamp(0),
    "rabattsatz" double precision,
    "sondertilgung" double precision,
    "ab_iban" varchar(50),
    "vollauszahlung" timestamp(0),
    "tilgungssatz" double precision,
    "restschuldendezibi" double precision,
    "aktenzeichen" varchar(50),
    PRIMARY KEY ("nummer")
);

CREATE TABLE "produkt" (
    "institut" varchar(10),
    "produktschluessel" varchar(13) NOT NULL,
    "beschreibung" varchar(50),
    "rate" boolean DEFAULT FALSE,
    "laufzeit" boolean DEFAULT FALSE,
    "prolongationumschuldung" boolean DEFAULT FALSE,
    "nominalmarge" boolean DEFAULT FALSE,
    "einstand" boolean DEFAULT FALSE,
    "bearbeitungsgebuehr" boolean DEFAULT FALSE,
    "margebank" boolean DEFAULT FALSE,
    "provisionbank" boolean DEFAULT FALSE,
    "bonusspareinlagen" boolean DEFAULT FALSE,
    "abrechnung" boolean DEFAULT FALSE,
    "produktgruppe" double precision,
    "pgtext" varchar(25),
    "hinweistext" text,
    "mindestlaufzeitmonate" integer,
    "maxlaufzeitmonate" integer,
    "provisionfixeur" double precision,
    "provisionfixeurneu" double precision,
    "mindestbetrag" double precision,
    "maximalbetrag" double precision,
    "berechnungsformel" integer,
    "provisionsanteil" double precision,
    "provisionsanteilneu" double precision,
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "bankprovisionprozent" double precision,
    "bankprovisionfixeur" double precision,
    "focusstatistik" boolean DEFAULT FALSE,
    "abgelaufen" boolean DEFAULT FALSE,
    "expertenbereich" varchar(25),
    "experteberechnung" integer,
    PRIMARY KEY ("produktschluessel")
);

CREATE TABLE "pgruppen" (
    "produktgruppe" double precision NOT NULL,
    "pgtext" varchar(25),
    PRIMARY KEY ("produktgruppe")
);

CREATE TABLE "formeln" (
    "berechnungsformel" integer NOT NULL,
    "formel" text,
    PRIMARY KEY ("berechnungsformel")
);

CREATE TABLE "dbkarrierestatus" (
    "von" timestamp(0) NOT NULL,
    "bis" timestamp(0) NOT NULL,
    "karrierestatus" varchar(25) NOT NULL,
    "zuschlagsatz" double precision NOT NULL,
    PRIMARY KEY ("von")
);

CREATE TABLE "dbexpertenstatus" (
    "expertenbereich" varchar(25) NOT NULL,
    "von" timestamp(0) NOT NULL,
    "bis" timestamp(0) NOT NULL,
    "zuschlagsatz" double precision NOT NULL,
    PRIMARY KEY ("expertenbereich", "von", "bis")
);

CREATE TABLE "depot" (
    "nummer" integer GENERATED BY DEFAULT AS IDENTITY,
    "referenz" double precision,
    "wkn" varchar(10),
    "bezeichnung" varchar(80),
    "kaufdatum" timestamp(0),
    "anzahl" double precision,
    "kaufkurs" double precision,
    "devisenkurs_kauf" double precision,
    "verkaufdatum" timestamp(0),
    "verkaufkurs" double precision,
    "devisenkurs_verkauf" double precision,
    "kursdatum" timestamp(0),
    "bewertungkurs" double precision,
    "devisenkurs_bewertung" double precision,
    "risikoklasse" integer,
    "branche" varchar(30),
    "isin" varchar(13),
    "kaufbetrag" double precision,
    "verkaufbetrag" double precision,
    "bewertung" double precision,
    "tage" double precision,
    "erfolg" double precision,
    "entwicklung" double precision,
    "rendite" double precision,
    "dwkn" varchar(10),
    "kursziel" double precision,
    "kursstoploss" double precision,
    "kurszielp" double precision,
    "kursstoplossp" double precision,
    "kursfaktor" double precision,
    "sonstigerertrag" double precision,
    "laufzeitende" timestamp(0),
    "depotbemerkung" varchar(250),
    "depotname" varchar(30),
    "datenpool" boolean DEFAULT FALSE,
    PRIMARY KEY ("nummer")
);

CREATE TABLE "ertraegedepot" (
    "id" varchar(38) NOT NULL,
    "nummerdepot" integer,
    "datum" timestamp(0),
    "bezeichnung" varchar(50),
    "betrag" double precision,
    PRIMARY KEY ("id")
);

CREATE TABLE "wkn" (
    "isin" varchar(13) NOT NULL,
    "wkn" varchar(10),
    "w-bezeichnung" varchar(80),
    "datum" timestamp(0),
    "kurs" double precision,
    "waehrung" varchar(3),
    "ausgabeaufschlag" double precision,
    "auflegung" timestamp(0),
    "risikoklasse" double precision,
    "kursfaktor" double precision,
    "branche" varchar(30),
    "erstellt" timestamp(0),
    "boerse" varchar(5),
    "dwkn" varchar(10),
    "datenpool" boolean DEFAULT FALSE,
    "laufzeitende" timestamp(0),
    PRIMARY KEY ("isin")
);

CREATE TABLE "wknversion" (
    "id" integer NOT NULL,
    "wkndatum" timestamp(0),
    "devisendatum" timestamp(0),
    PRIMARY KEY ("id")
);

CREATE TABLE "devisen" (
    "dwkn" varchar(10) NOT NULL,
    "devise" varchar(80),
    "isin" varchar(13),
    "datum" timestamp(0),
    "kurs" double precision,
    PRIMARY KEY ("dwkn")
);

CREATE TABLE "rechnung" (
    "nummerkomplett" varchar(10) NOT NULL,
    "referenzangebot" varchar(10),
    "referenzauftragbest" varchar(10),
    "referenzlieferschein" varchar(10),
    "datum" timestamp(0),
    "kundennummer" double precision,
    "jahr" double precision,
    "kalenderwoche" smallint,
    "nachname" varchar(50),
    "vorname" varchar(50),
    "postleitzahl" varchar(10),
    "ort" varchar(50),
    "länderkürzel" varchar(5),
    "land" varchar(50),
    "briefanrede2" varchar(40),
    "email" varchar(50),
    "adressebild" varchar(255),
    "lieferanschriftbild" varchar(255),
    "zahlungsbedingung" smallint,
    "zahlungsbedingungtext" varchar(250),
    "auftragsbezeichnung" varchar(255),
    "auftragnummerkunde" varchar(50),
    "bestelldatumkunde" timestamp(0),
    "an-datum" timestamp(0),
    "an-nummer" varchar(10),
    "ab-datum" timestamp(0),
    "ab-nummer" varchar(10),
    "ls-datum" timestamp(0),
    "ls-nummer" varchar(10),
    "iln" varchar(50),
    "kopftext" text,
    "schlußbemerkung" text,
    "gruß" text,
    "mehrwertsteuersatz1" double precision,
    "mehrwertsteuersatz2" double precision,
    "nettosumme01" double precision,
    "nettosumme02" double precision,
    "nettosumme" double precision,
    "mehrwertsteuer01" double precision,
    "mehrwertsteuer02" double precision,
    "mehrwertsteuer" double precision,
    "bruttosumme" double precision,
    "versanddatum" timestamp(0),
    "status" smallint,
    "zahlungsdatum" timestamp(0),
    "zahlungsbetrag" double precision,
    "restbetrag" double precision,
    "skonto" double precision,
    "skontomwst" double precision,
    "skontosatz" double precision,
    "skontobrutto" double precision,
    "kürzung" double precision,
    "kürzungmwst" double precision,
    "kürzungbrutto" double precision,
    "nznettosumme" double precision,
    "nzmehrwertsteuer" double precision,
    "nzbruttosumme" double precision,
    "nettosummeek" double precision,
    "nettomarge" double precision,
    "mahnung1" boolean DEFAULT FALSE,
    "mahnung2" boolean DEFAULT FALSE,
    "mahnung3" boolean DEFAULT FALSE,
    "mahnung1datum" timestamp(0),
    "mahnung2datum" timestamp(0),
    "mahnung3datum" timestamp(0),
    "rechnungcode" varchar(15),
    "schreibzeichen" varchar(5),
    "unterzeichner" varchar(50),
    "emailma" varchar(50),
    "ustid" varchar(20),
    "umsatzsteuerausweis" boolean DEFAULT FALSE,
    "gebucht" boolean DEFAULT FALSE,
    "zegebucht" boolean DEFAULT FALSE,
    "lieferdatum" timestamp(0),
    "gsrenrn" varchar(50),
    "sammelrenummer" varchar(15),
    "sammelredatum" timestamp(0),
    "sammelre" boolean DEFAULT FALSE,
    "sammelreuebernommen" boolean DEFAULT FALSE,
    "transportbedingung" varchar(100),
    "wareneinsatz" double precision,
    "mehrwertsteuersatz3" double precision,
    "mehrwertsteuer03" double precision,
    "nettosumme03" double precision,
    "fälligkeit" timestamp(0),
    "tageziel" integer,
    "rundungsdifferenz" double precision,
    "kassenumsatz" boolean DEFAULT FALSE,
    "telefonma" varchar(50),
    "briefanrede1" varchar(200),
    "gesperrt" boolean DEFAULT FALSE,
    PRIMARY KEY ("nummerkomplett")
);

CREATE TABLE "positionenrechnung" (
    "idrechnung" integer GENERATED BY DEFAULT AS IDENTITY,
    "nummerkomplett" varchar(10),
    "posnr" double precision,
    "posunr" integer,
    "summe" boolean DEFAULT FALSE,
    "artikelnummer" varchar(13),
    "artikelueberschrift" varchar(50),
    "artikelbeschreibung" text,
    "menge" double precision,
    "artdermenge" varchar(50),
    "verkaufspreis" double precision,
    "einkaufspreis" double precision,
    "seriennummer" varchar(30),
    "warengruppe" varchar(50),
    "warenuntergruppe" varchar(50),
    "artikelnummerkunde" varchar(20),
    "lieferant" double precision,
    "gewicht" double precision,
    "länge" double precision,
    "breite" double precision,
    "höhe" double precision,
    "vermindmwstsatz" boolean DEFAULT FALSE,
    "mehrwertsteuersatz" double precision,
    "zuordnung" varchar(15),
    "endpreis" double precision,
    "posmwst" double precision,
    "bruttoendpreis" double precision,
    "endpreis_ek" double precision,
    "er" varchar(10),
    PRIMARY KEY ("idrechnung")
);

CREATE TABLE "zahlungsbedingung" (
    "zahlungsbedingung" smallint NOT NULL,
    "zahlungsbedingungtext" varchar(250),
    "tageziel" smallint,
    "tagemahnung1" smallint,
    "tagemahnung2" smallint,
    "tagemahnung3" smallint,
    "skontosatz" double precision,
    PRIMARY KEY ("zahlungsbedingung")
);

CREATE TABLE "rechnungstatus" (
    "status" smallint NOT NULL,
    "statustext" varchar(50),
    PRIMARY KEY ("status")
);

CREATE TABLE "mengenarten" (
    "artdermenge" varchar(50) NOT NULL,
    PRIMARY KEY ("artdermenge")
);

CREATE TABLE "textemahnungen" (
    "mahnung1text1" text,
    "mahnung1text2" text,
    "mahnung1text3" text,
    "mahnung1gruß" text,
    "mahnung2text1" text,
    "mahnung2text2" text,
    "mahnung2text3" text,
    "mahnung2gruss" text,
    "mahnung3text1" text,
    "mahnung3text2" text,
    "mahnung3text3" text,
    "mahnung3gruss" text,
    "rechnungkopf" text,
    "rechnungschluss" text,
    "rechnunggruss" text,
    "lieferscheinkopf" text,
    "lieferscheinschluss" text,
    "lieferscheingruss" text,
    "auftragkopf" text,
    "auftragschluss" text,
    "auftraggruss" text,
    "angebotkopf" text,
    "angebotschluss" text,
    "angebotgruss" text,
    "anfragekopf" text,
    "anfrageschluss" text,
    "anfragegruss" text,
    "bestellungkopf" text,
    "bestellungschluss" text,
    "bestellunggruss" text,
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    PRIMARY KEY ("id")
);

CREATE TABLE "kassenbuch" (
    "belegnummer" integer GENERATED BY DEFAULT AS IDENTITY,
    "beleg" varchar(25),
    "datum" timestamp(0),
    "konto" varchar(8),
    "kategorie" varchar(25),
    "unterkategorie" varchar(25),
    "betrag" double precision,
    "saldo" double precision,
    "art" smallint,
    PRIMARY KEY ("belegnummer")
);

CREATE TABLE "konten" (
    "kontonummer" smallint NOT NULL,
    "kontobezeichnung" varchar(50),
    "guv" boolean DEFAULT FALSE,
    PRIMARY KEY ("kontonummer")
);

CREATE TABLE "planung" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "jahr" double precision,
    "produktgruppe" double precision,
    "pgtext" varchar(25),
    "planumsatz" double precision,
    "planprovision" double precision,
    "planbewertung" double precision,
    "planratio" double precision,
    "istumsatz" double precision,
    "istprovision" double precision,
    "istbewertung" double precision,
    "istratio" double precision,
    "zielerreichungumsatz" double precision,
    "zielerreichungprovision" double precision,
    "zielerreichungbewertung" double precision,
    PRIMARY KEY ("id")
);

CREATE TABLE "planungist" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "jahr" double precision,
    "produktgruppe" double precision,
    "pgtext" varchar(25),
    "istumsatz" double precision,
    "istprovision" double precision,
    "istbewertung" double precision,
    "istratio" double precision,
    PRIMARY KEY ("id")
);

CREATE TABLE "zeitraum" (
    "jahr" integer NOT NULL,
    PRIMARY KEY ("jahr")
);

CREATE TABLE "artikel" (
    "artikelnummer" varchar(13) NOT NULL,
    PRIMARY KEY ("artikelnummer")
);

CREATE TABLE "warengruppe" (
    "warengruppe" varchar(50) NOT NULL,
    PRIMARY KEY ("warengruppe")
);

CREATE TABLE "warenuntergruppe" (
    "warenuntergruppe" varchar(50) NOT NULL,
    PRIMARY KEY ("warenuntergruppe")
);

CREATE TABLE "termineneu" (
    "referenz" double precision,
    "kontaktart" varchar(50),
    "abschlussreferenz" double precision,
    "terminart" integer,
    "nachname" varchar(50),
    "vorname" varchar(40),
    "kundennummer" varchar(25),
    "uid" varchar(38) NOT NULL,
    "beginn" timestamp(0),
    "ende" timestamp(0),
    "betreff" varchar(255),
    "dauerstunden" double precision,
    "stundensatz" double precision,
    "aufwand" double precision,
    "shape" integer,
    "color" integer,
    "gefahrenekm" double precision,
    "linktext" varchar(50),
    "linkuid" varchar(38),
    "personalnummer" integer,
    "stundensatzkunde" double precision,
    "erloes" double precision,
    "abgerechnet" boolean DEFAULT FALSE,
    "terminnotiz" text,
    "quelle" varchar(10),
    "guidoutlook" varchar(250),
    "schreibzeichen" varchar(5),
    "alarmzeit" timestamp(0),
    "alarm" boolean DEFAULT FALSE,
    "resource" integer,
    "lastmodificationtime" timestamp(0),
    "geburtstag" boolean DEFAULT FALSE,
    "alarmbefore" integer,
    "alldayeventoutlook" boolean DEFAULT FALSE,
    "tmscaption" boolean DEFAULT FALSE,
    "recurrency" varchar(255),
    "mintime" timestamp(0),
    "maxtime" timestamp(0),
    "objektreferenz" varchar(13),
    "objektnummer" varchar(25),
    "beginndatum" timestamp(0),
    "beginnuhrzeit" timestamp(0),
    "endedatum" timestamp(0),
    "endeuhrzeit" timestamp(0),
    "kalenderanzeige" boolean DEFAULT FALSE,
    "verteilt" timestamp(0),
    "artikelnummer" varchar(25),
    "terminerledigt" timestamp(0),
    "location" varchar(100),
    "googlecreatedutc" timestamp(0),
    "googleupdatedutc" timestamp(0),
    "googlestatus" varchar(50),
    "protokoll" text,
    "pnachname" varchar(40),
    "pvorname" varchar(40),
    "artikelueberschrift" varchar(50),
    "pfarbe" integer,
    "ansprechpartner" varchar(50),
    "googleid" varchar(250),
    PRIMARY KEY ("uid")
);

CREATE TABLE "notizen" (
    "key" varchar(50) NOT NULL,
    "duedate" timestamp(0),
    "notes" varchar(255),
    "complete" boolean DEFAULT FALSE,
    "completion" smallint,
    "completiondate" timestamp(0),
    "image" smallint,
    "priority" smallint,
    "project" smallint,
    "resource" smallint,
    "status" smallint,
    "subject" varchar(100),
    "creationdate" timestamp(0),
    "category" varchar(50),
    PRIMARY KEY ("key")
);

CREATE TABLE "anrufprotokoll" (
    "id" varchar(38) NOT NULL,
    "datumuhrzeit" timestamp(0),
    "anrufart" integer,
    "telefonnummer" varchar(25),
    "anrufbeginn" timestamp(0),
    "anrufende" timestamp(0),
    "anrufdauer" timestamp(0),
    "teilnehmer" varchar(150),
    "kundennummer" varchar(13),
    "tapianrufbeginn" timestamp(0),
    "tapianrufende" timestamp(0),
    "msn" varchar(25),
    "apid" varchar(38),
    PRIMARY KEY ("id")
);

CREATE TABLE "fritzboxanrufe" (
    "id" varchar(38) NOT NULL,
    "anruftyp" integer,
    "datum" timestamp(0),
    "rufnummer" varchar(50),
    "namefritzbox" varchar(50),
    "nebenstelle" varchar(50),
    "anrufart" varchar(50),
    "dauer" timestamp(0),
    "kundennummer" varchar(13),
    "teilnehmer" varchar(150),
    "notiz" varchar(255),
    "bis" timestamp(0),
    "dauerminuten" integer,
    "jahr" integer,
    "monat" integer,
    "tag" integer,
    "monatjahr" timestamp(0),
    "datumkurz" timestamp(0),
    "apid" varchar(38),
    "fbox" varchar(50),
    "abrechnen" boolean DEFAULT FALSE,
    "abgerechnetam" timestamp(0),
    "stundensatz" double precision,
    "kosten" double precision,
    "erstellt" timestamp(0),
    "geaendert" timestamp(0),
    PRIMARY KEY ("id")
);

CREATE TABLE "caller" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "datum" timestamp(0),
    "uhrzeit" timestamp(0),
    "msn" varchar(15),
    "msntext" varchar(30),
    "vorwahl" varchar(10),
    "vorwahlort" varchar(25),
    "anrufer" varchar(25),
    "anrufername" varchar(40),
    "info" boolean DEFAULT FALSE,
    PRIMARY KEY ("id")
);

CREATE TABLE "googlesettings" (
    "googleappkey" varchar(50) NOT NULL,
    "googleappsecret" varchar(50),
    "googlecalendarid" varchar(100),
    "googlesync" boolean DEFAULT FALSE,
    "googlelastupdateutc" timestamp(0),
    "googlecontactgroupid" varchar(100),
    PRIMARY KEY ("googleappkey")
);

CREATE TABLE "googlecalendars" (
    "id" varchar(100) NOT NULL,
    "summary" varchar(100),
    "description" varchar(100),
    "displayname" varchar(100),
    PRIMARY KEY ("id")
);

CREATE TABLE "googlecontactgroups" (
    "id" varchar(100) NOT NULL,
    "summary" varchar(100),
    "displayname" varchar(100),
    PRIMARY KEY ("id")
);

CREATE TABLE "letter" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "referenz" double precision,
    "bemerkung" varchar(255),
    "firmenname" text,
    "kopf" text,
    "absenderzeile" text,
    "versandzeile" text,
    "adressebild" text,
    "referenz1" text,
    "referenz2" text,
    "referenz3" text,
    "referenz4" text,
    "datum" text,
    "betreff" text,
    "anrede" text,
    "haupttext" text,
    "gruss" text,
    "referenztext1" text,
    "referenztext2" text,
    "referenztext3" text,
    "referenztext4" text,
    "referenztext5" text,
    "reserve1" text,
    "reserve2" text,
    "reserve3" text,
    "reserve4" text,
    "reserve5" text,
    "fusslinks" text,
    "fussmitte" text,
    "fussrechts" text,
    "anlagedatum" timestamp(0),
    PRIMARY KEY ("id")
);

CREATE TABLE "letterglobal" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "einstellung" varchar(255),
    "firmenname" text,
    "kopf" text,
    "absenderzeile" text,
    "referenztext1" text,
    "referenztext2" text,
    "referenztext3" text,
    "referenztext4" text,
    "referenztext5" text,
    "fusslinks" text,
    "fussmitte" text,
    "fussrechts" text,
    PRIMARY KEY ("id")
);

CREATE TABLE "lettervorlagen" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "vorlage" varchar(255),
    "versandzeile" text,
    "betreff" text,
    "haupttext" text,
    "gruss" text,
    "referenz1" text,
    "referenz2" text,
    "referenz3" text,
    "referenz4" text,
    "reserve1" text,
    "reserve2" text,
    "reserve3" text,
    "reserve4" text,
    "reserve5" text,
    PRIMARY KEY ("id")
);

CREATE TABLE "schnellbrief" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "beschreibung" varchar(50),
    "betreff" text,
    "text" text,
    "gruss" text,
    PRIMARY KEY ("id")
);

CREATE TABLE "vorlagen" (
    "vorlage" varchar(100) NOT NULL,
    "vorlagendokument" varchar(100),
    "kuerzel" varchar(2),
    PRIMARY KEY ("vorlage")
);

CREATE TABLE "dokumente" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "vorlage" varchar(100),
    PRIMARY KEY ("id")
);

CREATE TABLE "bildarchiv" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    PRIMARY KEY ("id")
);

CREATE TABLE "email" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "posteingang" boolean DEFAULT FALSE,
    "gesendete" boolean DEFAULT FALSE,
    "emailfrom" varchar(50),
    "emailto" varchar(50),
    "emailcc" varchar(50),
    "emailbcc" varchar(50),
    "emailbetreff" varchar(255),
    "emailbody" text,
    "emailbest" boolean DEFAULT FALSE,
    "schreibzeichen" varchar(20),
    "gesendetuhrzeit" timestamp(0),
    "emailfromname" varchar(50),
    "referenz" double precision,
    "emailbearbeitet" timestamp(0),
    "emailbearbeitetvon" varchar(50),
    "emailpriority" smallint,
    "msg" text,
    "kundennummer" varchar(13),
    "emailempfangenuhrzeit" timestamp(0),
    "emailuidl" varchar(250),
    "emailorganization" varchar(100),
    "emailid" varchar(100),
    "emailreceipt" varchar(100),
    "emailgelesen" timestamp(0),
    "emailcontenttype" varchar(100),
    "emailgelesenvon" varchar(50),
    "emailreplyto" varchar(100),
    "emailreplytoname" varchar(100),
    "persno" integer,
    "perscolor" integer,
    "bearbeitungsnotiz" varchar(255),
    "archiviert" varchar(250),
    PRIMARY KEY ("id")
);

CREATE TABLE "emaileingang" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "posteingang" boolean DEFAULT FALSE,
    "emailfrom" varchar(250),
    "emailfromname" varchar(250),
    "emailto" varchar(250),
    "emailcc" varchar(250),
    "emailbetreff" varchar(250),
    "emailempfangenuhrzeit" timestamp(0),
    "emailuidl" varchar(250),
    "emailbody" text,
    "msg" text,
    "snr" integer,
    "emailid" varchar(100),
    "emailorganization" varchar(100),
    "emailreceipt" varchar(100),
    "emailgelesen" timestamp(0),
    "emailbearbeitet" timestamp(0),
    "emailcontenttype" varchar(100),
    "emailgelesenvon" varchar(50),
    "emailbearbeitetvon" varchar(50),
    "emailreplyto" varchar(100),
    "emailreplytoname" varchar(100),
    "emailpriority" smallint,
    "kundennummer" varchar(13),
    "referenz" integer,
    "schreibzeichen" varchar(20),
    "emailbcc" varchar(50),
    "emailbest" boolean DEFAULT FALSE,
    "gesendete" boolean DEFAULT FALSE,
    "gesendetuhrzeit" timestamp(0),
    "persno" integer,
    "perscolor" integer,
    "bearbeitungsnotiz" varchar(255),
    "archiviert" varchar(250),
    "emailkonto" varchar(100),
    PRIMARY KEY ("id")
);

CREATE TABLE "emailadressen" (
    "email" varchar(50),
    "kundennummer" varchar(25),
    "nachname" varchar(50),
    "referenz" double precision,
    "vorname" varchar(40),
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "keinnewsletter" boolean DEFAULT FALSE,
    PRIMARY KEY ("id")
);

CREATE TABLE "emailtexte" (
    "thema" varchar(50) NOT NULL,
    "text" text,
    PRIMARY KEY ("thema")
);

CREATE TABLE "absenderinfo" (
    "name" varchar(30) NOT NULL,
    "text" text,
    PRIMARY KEY ("name")
);

CREATE TABLE "verteilerlisten" (
    "verteilerlistenname" varchar(50) NOT NULL,
    "verteilerliste" text,
    PRIMARY KEY ("verteilerlistenname")
);

CREATE TABLE "newsletter" (
    "id" varchar(38) NOT NULL,
    "datum" timestamp(0),
    "versanddatum" timestamp(0),
    "bezeichnung" varchar(50),
    "betreff" text,
    "newstext" text,
    "anlagen" text,
    "empfangsbestaetigung" boolean DEFAULT FALSE,
    "prioritaet" integer,
    "absendername" varchar(50),
    "absenderemail" varchar(50),
    "empfaenger" text,
    "ccemail" varchar(50),
    PRIMARY KEY ("id")
);

CREATE TABLE "mailings" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "art" integer,
    "referenz" double precision NOT NULL,
    "datum" timestamp(0),
    "bezeichnung" varchar(50),
    PRIMARY KEY ("id")
);

CREATE TABLE "serienbriefempfaenger" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "platz" varchar(100) NOT NULL,
    "referenz" varchar(13),
    "kundennummer" varchar(25),
    "nachname" varchar(50),
    "vorname" varchar(40),
    "namenzeile2" varchar(50),
    "namenzeile3" varchar(50),
    "strassehausnr" varchar(50),
    "plz" varchar(5),
    "ort" varchar(45),
    "laenderkuerzel" varchar(5),
    "land" varchar(20),
    "anrede" varchar(25),
    "briefanrede1" varchar(200),
    "adressebild" varchar(255),
    "email" varchar(50),
    "keinnewsletter" boolean DEFAULT FALSE,
    PRIMARY KEY ("id")
);

CREATE TABLE "gespr" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "referenz" double precision,
    "datum" timestamp(0),
    "notiz" text,
    "kontaktart" varchar(50),
    "bvmeldung" timestamp(0),
    "gbeginn" timestamp(0),
    "gende" timestamp(0),
    "gdauerstunden" double precision,
    "fbstundensatz" double precision,
    "fbaufwand" double precision,
    "abschlussreferenz" double precision,
    "gefahrenekm" integer,
    "nachname" varchar(50),
    "vorname" varchar(40),
    "kundennummer" varchar(25),
    "gesprguid" varchar(38),
    "terminart" integer,
    PRIMARY KEY ("id")
);

CREATE TABLE "wvterm" (
    "id" integer GENERATED BY DEFAULT AS IDENTITY,
    "referenz" double precision,
    "wvdatum" timestamp(0),
    "wvuhrzeit" timestamp(0),
    "wvgrund" text,
    "wverledigt" timestamp(0),
    "nachname" varchar(50),
    "vorname" varchar(50),
    "kundennummer" varchar(25),
    "wvguid" varchar(38),
    "terminart" integer,
    PRIMARY KEY ("id")
);

ALTER TABLE "produkt" ADD CONSTRAINT "produktpgruppen" FOREIGN KEY ("produktgruppe") REFERENCES "pgruppen" ("produktgruppe") ON UPDATE CASCADE ON DELETE RESTRICT;

ALTER TABLE "ertraegedepot" ADD CONSTRAINT "depotdepotertraege" FOREIGN KEY ("nummerdepot") REFERENCES "depot" ("nummer") ON UPDATE CASCADE ON DELETE CASCADE;

ALTER TABLE "personal" ADD CONSTRAINT "betriebsstaettenpersonal" FOREIGN KEY ("betriebsstaette") REFERENCES "betriebsstaetten" ("betriebsstaette") ON UPDATE CASCADE ON DELETE RESTRICT;

ALTER TABLE "mailings" ADD CONSTRAINT "mailingsstamm" FOREIGN KEY ("referenz") REFERENCES "stamm" ("referenz") ON UPDATE CASCADE ON DELETE CASCADE;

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

CREATE INDEX "ix_leistungen_leistguid" ON "leistungen" ("leistguid");

CREATE INDEX "ix_leistungen_wiedervorlagedatum" ON "leistungen" ("wiedervorlagedatum");

CREATE INDEX "ix_termineneu_pflege" ON "termineneu" ("terminart", "personalnummer", "pfarbe", "alarmbefore", "beginn", "ende") WHERE Beginn IS NULL OR Ende IS NULL OR Beginn > Ende OR TerminArt IS NULL OR Personalnummer IS NULL OR PFarbe IS NULL OR PFarbe = 0 OR AlarmBefore > 1439;

CREATE INDEX "ix_stamm_pflege" ON "stamm" ("referenz") WHERE Personalnummer IS NULL OR PFarbe = 0 OR Kontaktverbund IS NULL;

CREATE INDEX "ix_geburtsdaten_pflege" ON "geburtsdaten" ("gebguid") WHERE Personalnummer IS NULL;

CREATE INDEX "ix_termineneu_outlook" ON "termineneu" ("guidoutlook", "terminart", "uid", "lastmodificationtime") WHERE GUIDOutlook IS NOT NULL;

CREATE INDEX "ix_stamm_nachname_gefaltet" ON "stamm" (lower("nachname") COLLATE "C", "nachname" COLLATE "C", "referenz");

CREATE INDEX "ix_stamm_nachname_vorname" ON "stamm" ("nachname" COLLATE "kalvero_de", "vorname" COLLATE "kalvero_de", "referenz");

CREATE INDEX "ix_stamm_kontaktliste" ON "stamm" ("nichtinlisteanzeigen", "nachname" COLLATE "kalvero_de", "vorname" COLLATE "kalvero_de", "referenz");

CREATE INDEX "ix_stamm_liste_suchmerkmale" ON "stamm" ("nichtinlisteanzeigen", "suchmerkmale");

CREATE INDEX "ix_stamm_kundennummer" ON "stamm" ("kundennummer");

CREATE INDEX "ix_stamm_kundennummer_gefaltet" ON "stamm" (lower("kundennummer") COLLATE "C");

CREATE INDEX "ix_stamm_vorname_gefaltet" ON "stamm" (lower("vorname") COLLATE "C");

CREATE INDEX "ix_stamm_namenzeile2_gefaltet" ON "stamm" (lower("namenzeile2") COLLATE "C");

CREATE INDEX "ix_stamm_nachnamelebenspartner_gefaltet" ON "stamm" (lower("nachnamelebenspartner") COLLATE "C");

CREATE INDEX "ix_depot_offen" ON "depot" ("referenz") WHERE Verkaufdatum IS NULL;

CREATE INDEX "ix_depot_stoploss" ON "depot" ("kursstoploss") WHERE KursStopLoss > 0 AND Verkaufdatum IS NULL;

CREATE INDEX "ix_depot_kursziel" ON "depot" ("kursziel") WHERE KursZiel > 0 AND Verkaufdatum IS NULL;

CREATE INDEX "ix_depot_laufzeitende" ON "depot" ("laufzeitende") WHERE LaufzeitEnde IS NOT NULL AND Verkaufdatum IS NULL;

CREATE INDEX "ix_abschl_abrechnung" ON "abschl" ("abgerechnet", "nummer", "produktschluessel", "institut", "referenz");

CREATE INDEX "ix_abschl_stornohaftung" ON "abschl" ("stornohaftungbis", "nummer", "stornohaftungvon", "stornohaftungursprungsbetrag", "stornoreserve");

CREATE INDEX "ix_abschl_meldepflicht" ON "abschl" ("datum", "nummer", "referenz") WHERE meldepflichtig = TRUE;

CREATE INDEX "ix_abschl_meldepflichtkredit" ON "abschl" ("datum", "nummer", "referenz") WHERE meldepflichtigKredit = TRUE;

CREATE INDEX "ix_abschl_offen" ON "abschl" ("abgerechnet", "nachname" COLLATE "kalvero_de", "nummer", "referenz", "vorname", "umsatzeuro", "proveuro", "bewertung", "differenzeur", "provgebeuro") WHERE DifferenzEUR <> 0;

CREATE INDEX "ix_abschl_statistikdatum" ON "abschl" ("datum", "nummer", "referenz", "produktgruppe", "pgtext", "produktschluessel", "beschreibung", "zusatzprovision", "neugeschaeft", "umsatzeuro", "proveuro", "bewertung", "abschlussmitarbeit");

CREATE INDEX "ix_abschl_vertragsdatum" ON "abschl" ("vertragsdatum", "nummer", "referenz", "produktgruppe", "pgtext", "produktschluessel", "beschreibung", "zusatzprovision", "neugeschaeft", "umsatzeuro", "proveuro", "bewertung", "abschlussmitarbeit");

CREATE INDEX "ix_stamm_geschaeftsstelle" ON "stamm" ("geschaeftsstelle", "referenz");

CREATE INDEX "ix_abschl_mitarbeit" ON "abschl" ("abschlussmitarbeit" COLLATE "kalvero_de", "datum", "nummer", "vertragsdatum") WHERE AbschlussMitarbeit IS NOT NULL AND AbschlussMitarbeit <> '';

CREATE INDEX "ix_emaileingang_emailempfangenuhrzeit_id" ON "emaileingang" ("emailempfangenuhrzeit", "id");

CREATE INDEX "ix_emaileingang_emailid_emailkonto" ON "emaileingang" ("emailid", "emailkonto");

CREATE INDEX "ix_email_gesendetuhrzeit_id" ON "email" ("gesendetuhrzeit", "id");

CREATE INDEX "ix_anrufprotokoll_kundennummer" ON "anrufprotokoll" ("kundennummer");

CREATE INDEX "ix_email_kundennummer" ON "email" ("kundennummer");

CREATE INDEX "ix_emaileingang_kundennummer" ON "emaileingang" ("kundennummer");

CREATE INDEX "ix_rechnung_kundennummer" ON "rechnung" ("kundennummer");
