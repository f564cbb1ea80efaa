#include "core/report/mailuebergabe.h"

#include "core/common/gf.h"

using namespace Qt::StringLiterals;

void SendMailUebergabe::senden(const Berichtsmail &nachricht)
{
    GF->SendMail(nachricht.betreff, nachricht.text, true, nachricht.anhangAnzeigename, nachricht.anhang,
        nachricht.empfaenger, nachricht.empfaenger, u" "_s, u" "_s);
}
