#include "dbadmin/klartextbereinigung.h"
#include "dbadmin/upgradelists.h"

namespace kalvero::schema::upgrade::lists::steps {

void richTextOutOfPlainColumns(StepContext &context)
{
    klartextbereinigung::bereinigen(context.connection);
    // A database with the counter table need not run the cleanup again at its next connect.
    klartextbereinigung::vermerken(context.connection);
}

} // namespace kalvero::schema::upgrade::lists::steps
