#pragma once

#include <QString>

// Text cleaners shared by the contact rules, the phone index and the windows.

// The text trimmed, with each of . \ / : * " < > | { } [ ] and the blank replaced
// by "_": safe as a folder or file name.
QString StripSonderzeichen(const QString &alterstring);

// The digits of a phone number in their order, preceded by "00" when the text
// begins with "+": "+49 (0)211 / 12 34-5" gives "0049021112345".
QString stringtonumber(const QString &s);

// The address test without a message: trimmed and lower-cased it holds no blank,
// holds "@", and after the first "@" no further "@" and at least one ".".
bool mailadresseGueltig(const QString &adresse);

// mailadresseGueltig(); an invalid address is reported as "Fehlerhafte Emailadresse".
bool MailTest(const QString &S);

// The name of a contact's archive folder: surname and first name made safe by
// StripSonderzeichen, joined with "_", then "_" and the key (Müller_Hans_Peter_1234).
QString archivReferenzBilden(const QString &nachname, const QString &vorname, double referenz);
