#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kalvero::test {

// A file system of a few megabytes mounted over a folder for the length of a test, to run into
// a full disk. Mounting needs the right to (root); a test without it skips.
class KleinerDatentraeger
{
public:
    KleinerDatentraeger(const QString &ordner, int megabyte)
        : m_ordner(ordner.endsWith(u'/') ? ordner : ordner + u'/')
    {
        const QByteArray optionen = "size=" + QByteArray::number(megabyte) + "m,mode=0755";
        m_eingehaengt
            = ::mount("tmpfs", QFile::encodeName(m_ordner).constData(), "tmpfs", 0, optionen.constData())
            == 0;
    }
    ~KleinerDatentraeger()
    {
        if (m_eingehaengt)
            ::umount2(QFile::encodeName(m_ordner).constData(), MNT_DETACH);
    }
    KleinerDatentraeger(const KleinerDatentraeger &) = delete;
    KleinerDatentraeger &operator=(const KleinerDatentraeger &) = delete;

    bool eingehaengt() const
    {
        return m_eingehaengt;
    }

    // Fills the file system to its last byte; true when it could.
    bool fuellen() const
    {
        const int fd = ::open(
            QFile::encodeName(fueller()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(1 << 20, 'x');
        for (qsizetype groesse = block.size(); groesse > 0; groesse /= 2)
            while (::write(fd, block.constData(), size_t(groesse)) > 0) { }
        ::close(fd);
        return true;
    }
    bool freigeben() const
    {
        return QFile::remove(fueller());
    }

private:
    QString fueller() const
    {
        return m_ordner + QStringLiteral("fueller.bin");
    }

    QString m_ordner;
    bool m_eingehaengt = false;
};

} // namespace kalvero::test
