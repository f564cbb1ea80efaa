#pragma once

#include "../core/programmfixturen.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

// What a command-line program (pdftotext, pdftoppm) prints; empty when it fails.
inline QString programmAusgabe(const QString &programm, const QStringList &argumente)
{
    QProcess prozess;
    prozess.start(programm, argumente);
    if (!prozess.waitForFinished(30000) || prozess.exitCode() != 0)
        return QString();
    return QString::fromUtf8(prozess.readAllStandardOutput());
}

// The ground of the invoice tests: a main database whose firm row has the VAT rates and what
// `firma` sets besides, the clock on 2 March 2026, recorded messages and the shared routines
// on a program folder of the test's own (named after the test function and its data row).
struct Rechnungsumgebung
{
    Rechnungsumgebung(bool postgres, const QString &ordner, const QString &firma = {})
        : modul(postgres)
        , uhr(QDateTime(QDate(2026, 3, 2), QTime(9, 0)))
        , sink(meldungenSink)
    {
        auto &db = modul.db();
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysdat")).toInt() == 0)
            db.exec(QStringLiteral("INSERT INTO sysdat (MWSTSatz01) VALUES (19)"));
        db.exec(QStringLiteral("UPDATE sysdat SET MWSTSatz01 = 19, MWSTSatz02 = 7")
            + (firma.isEmpty() ? QString() : QStringLiteral(", ") + firma));
        programmpfad = pw().programmpfad;
        const QString zeile = QString::fromLatin1(QTest::currentDataTag())
                                  .replace(QRegularExpression(QStringLiteral("\\W")), QStringLiteral("_"));
        pw().programmpfad = kalvero::test::freshDir(
                                QStringLiteral("%1_%2_%3")
                                    .arg(ordner, QString::fromLatin1(QTest::currentTestFunction()), zeile))
            + u'/';
        gf = std::make_unique<TGF>(pw().programmpfad);
        GF = gf.get();
    }
    ~Rechnungsumgebung()
    {
        GF = nullptr;
        pw().programmpfad = programmpfad;
    }

    Datenmodul modul;
    FesteUhr uhr;
    RecordingMessageSink meldungenSink;
    ScopedMessageSink sink;
    QString programmpfad;
    std::unique_ptr<TGF> gf;
};
