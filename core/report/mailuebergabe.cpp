/*
 * Offers a report mail to the registered editor first and turns to GF->SendMail when there is none
 * or it returns false.
 */
#include "core/report/mailuebergabe.h"

#include "core/common/gf.h"

using namespace Qt::StringLiterals;

namespace {

std::function<bool(const Berichtsmail &)> &berichtsmailEditor()
{
    static std::function<bool(const Berichtsmail &)> editor;
    return editor;
}

} // namespace

void setzeBerichtsmailEditor(std::function<bool(const Berichtsmail &)> editor)
{
    berichtsmailEditor() = std::move(editor);
}

void SendMailUebergabe::senden(const Berichtsmail &nachricht)
{
    // An empty std::function must not be called, so it is tested first.
    if (berichtsmailEditor() && berichtsmailEditor()(nachricht))
        return;
    GF->SendMail(nachricht.betreff, nachricht.text, true, nachricht.anhangAnzeigename, nachricht.anhang,
        nachricht.empfaenger, nachricht.empfaenger, u" "_s, u" "_s);
}
