#include "platform/RemoteAddress.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(SmbAddress)
Q_DECLARE_METATYPE(SftpAddress)

namespace {

SmbAddress smb(QString server, QString share, QStringList folders = {}, int port = 0,
               QString user = {}, QString domain = {})
{
    return SmbAddress{std::move(domain), std::move(user),   std::move(server), port,
                      std::move(share),  std::move(folders)};
}

SftpAddress sftp(QString user, QString host, int port, QString path)
{
    return SftpAddress{std::move(user), std::move(host), port, std::move(path)};
}

} // namespace

class TestRemoteAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smbForms_data();
    void smbForms();
    void invalidSmb_data();
    void invalidSmb();
    void sftpForms_data();
    void sftpForms();
    void invalidSftp_data();
    void invalidSftp();
    void clientUrl_data();
    void clientUrl();
};

void TestRemoteAddress::smbForms_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<SmbAddress>("expected");

    QTest::newRow("UNC share") << u"\\\\fs1\\data"_s << smb(u"fs1"_s, u"data"_s);
    QTest::newRow("UNC folders") << u"\\\\fs1\\data\\Projects\\2024"_s
                                 << smb(u"fs1"_s, u"data"_s, {u"Projects"_s, u"2024"_s});
    QTest::newRow("UNC trailing and doubled separators are dropped")
        << u"\\\\fs1\\data\\\\Projects\\"_s << smb(u"fs1"_s, u"data"_s, {u"Projects"_s});
    QTest::newRow("UNC takes forward slashes as well")
        << u"\\\\fs1/data/Projects"_s << smb(u"fs1"_s, u"data"_s, {u"Projects"_s});
    QTest::newRow("UNC keeps a percent sign as it is")
        << u"\\\\fs1\\data\\50%20off"_s << smb(u"fs1"_s, u"data"_s, {u"50%20off"_s});
    QTest::newRow("UNC IPv4 address") << u"\\\\10.0.0.7\\data"_s << smb(u"10.0.0.7"_s, u"data"_s);
    QTest::newRow("UNC IPv6 literal") << u"\\\\[::1]\\data"_s << smb(u"::1"_s, u"data"_s);
    QTest::newRow("URL share") << u"smb://fs1/data"_s << smb(u"fs1"_s, u"data"_s);
    QTest::newRow("scheme without case") << u"SMB://fs1/data"_s << smb(u"fs1"_s, u"data"_s);
    QTest::newRow("URL port and folders")
        << u"smb://fs1:4445/data/a/b"_s << smb(u"fs1"_s, u"data"_s, {u"a"_s, u"b"_s}, 4445);
    QTest::newRow("URL user") << u"smb://alice@fs1/data"_s
                              << smb(u"fs1"_s, u"data"_s, {}, 0, u"alice"_s);
    QTest::newRow("URL domain and user")
        << u"smb://CORP;alice@fs1:139/data"_s
        << smb(u"fs1"_s, u"data"_s, {}, 139, u"alice"_s, u"CORP"_s);
    QTest::newRow("escapes in user and names")
        << u"smb://al%40ice@fs1/my%20data/caf%C3%A9"_s
        << smb(u"fs1"_s, u"my data"_s, {u"café"_s}, 0, u"al@ice"_s);
    QTest::newRow("the last @ ends the user")
        << u"smb://a@b@fs1/data"_s << smb(u"fs1"_s, u"data"_s, {}, 0, u"a@b"_s);
    QTest::newRow("'#' and '?' belong to names")
        << u"smb://fs1/data/Budget #2?"_s << smb(u"fs1"_s, u"data"_s, {u"Budget #2?"_s});
    QTest::newRow("IPv6 literal with port")
        << u"smb://[::1]:4445/data"_s << smb(u"::1"_s, u"data"_s, {}, 4445);
    QTest::newRow("IPv6 literal with zone")
        << u"smb://[fe80::1%25eth0]/data"_s << smb(u"fe80::1%eth0"_s, u"data"_s);
    QTest::newRow("IPv4-mapped IPv6")
        << u"smb://[::ffff:10.0.0.7]/data"_s << smb(u"::ffff:10.0.0.7"_s, u"data"_s);
    QTest::newRow("trailing slash") << u"smb://fs1/data/"_s << smb(u"fs1"_s, u"data"_s);
}

void TestRemoteAddress::smbForms()
{
    QFETCH(QString, address);
    QFETCH(SmbAddress, expected);

    QString whyNot;
    const std::optional<SmbAddress> parsed = parseSmbAddress(address, &whyNot);
    QVERIFY2(parsed, qPrintable(whyNot));
    QCOMPARE(parsed->domain, expected.domain);
    QCOMPARE(parsed->username, expected.username);
    QCOMPARE(parsed->server, expected.server);
    QCOMPARE(parsed->port, expected.port);
    QCOMPARE(parsed->share, expected.share);
    QCOMPARE(parsed->folders, expected.folders);
}

void TestRemoteAddress::invalidSmb_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no share") << u"smb://fs1"_s << u"no share named"_s;
    QTest::newRow("no share after slash") << u"smb://fs1/"_s << u"no share named"_s;
    QTest::newRow("UNC without share") << u"\\\\fs1"_s << u"no share named"_s;
    QTest::newRow("no server") << u"smb:///data"_s << u"no server named"_s;
    QTest::newRow("UNC without server") << u"\\\\\\data"_s << u"no server named"_s;
    QTest::newRow("password in the address")
        << u"smb://alice:secret@fs1/data"_s << u"a password does not belong in the address"_s;
    QTest::newRow("password behind an escaped colon")
        << u"smb://alice%3Asecret@fs1/data"_s << u"a password does not belong in the address"_s;
    QTest::newRow("password behind an escaped colon, small letters")
        << u"smb://dom;alice%3asecret@fs1/data"_s << u"a password does not belong in the address"_s;
    QTest::newRow("empty user") << u"smb://@fs1/data"_s << u"empty user name"_s;
    QTest::newRow("empty domain") << u"smb://;alice@fs1/data"_s << u"empty domain"_s;
    QTest::newRow("port zero") << u"smb://fs1:0/data"_s
                               << u"the port must be a number from 1 to 65535"_s;
    QTest::newRow("port too large")
        << u"smb://fs1:65536/data"_s << u"the port must be a number from 1 to 65535"_s;
    QTest::newRow("empty port") << u"smb://fs1:/data"_s
                                << u"the port must be a number from 1 to 65535"_s;
    QTest::newRow("port with letters")
        << u"smb://fs1:44a/data"_s << u"the port must be a number from 1 to 65535"_s;
    QTest::newRow("unclosed bracket")
        << u"smb://[::1/data"_s << u"an IPv6 address needs its closing bracket"_s;
    QTest::newRow("not IPv6 in brackets")
        << u"smb://[fs1]/data"_s << u"not an IPv6 address between the brackets"_s;
    QTest::newRow("junk after brackets")
        << u"smb://[::1]x/data"_s << u"only a port may follow an IPv6 address"_s;
    QTest::newRow("unescaped zone") << u"smb://[fe80::1%eth0]/data"_s
                                    << u"an IPv6 zone is written %25 and a name, as in "
                                       u"[fe80::1%25eth0]"_s;
    QTest::newRow("bad escape") << u"smb://fs1/data/50%"_s
                                << u"a % must begin an escape such as %20"_s;
    QTest::newRow("escape with non-hex digits")
        << u"smb://fs1/data/%zz"_s << u"a % must begin an escape such as %20"_s;
    QTest::newRow("escapes that are not UTF-8")
        << u"smb://fs1/data/%C3"_s << u"an escape does not form UTF-8 text"_s;
    QTest::newRow("escaped slash inside a name")
        << u"smb://fs1/data/a%2Fb"_s << u"the folder name holds a slash"_s;
    QTest::newRow("escaped control character")
        << u"smb://fs1/data/a%0Ab"_s << u"the folder name holds a control character"_s;
    QTest::newRow("parent folder")
        << u"smb://fs1/data/../other"_s << u"'..' is not a folder name"_s;
    QTest::newRow("space in the server name")
        << u"smb://fs 1/data"_s << u"the server name holds ' '"_s;
    QTest::newRow("UNC device path") << u"\\\\?\\C:\\data"_s << u"the server name holds '?'"_s;
    QTest::newRow("UNC dot server") << u"\\\\.\\pipe"_s << u"the server name is only dots"_s;
    QTest::newRow("NUL") << u"smb://fs1/da"_s + QChar(0) + u"ta"_s
                         << u"the address holds a NUL character"_s;
    QTest::newRow("another scheme") << u"sftp://fs1/data"_s << u"not an SMB address"_s;
}

void TestRemoteAddress::invalidSmb()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);

    QString whyNot;
    QVERIFY(!parseSmbAddress(address, &whyNot));
    QCOMPARE(whyNot, reason);
}

void TestRemoteAddress::sftpForms_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<SftpAddress>("expected");

    QTest::newRow("user, host and path")
        << u"sftp://alice@host/srv/data"_s << sftp(u"alice"_s, u"host"_s, 22, u"/srv/data"_s);
    QTest::newRow("port") << u"sftp://alice@host:2222/srv"_s
                          << sftp(u"alice"_s, u"host"_s, 2222, u"/srv"_s);
    QTest::newRow("no user: the local one")
        << u"sftp://host/srv"_s << sftp({}, u"host"_s, 22, u"/srv"_s);
    QTest::newRow("no path: the root")
        << u"sftp://alice@host"_s << sftp(u"alice"_s, u"host"_s, 22, u"/"_s);
    QTest::newRow("home folder") << u"sftp://alice@host/~"_s
                                 << sftp(u"alice"_s, u"host"_s, 22, u"."_s);
    QTest::newRow("below the home folder")
        << u"sftp://alice@host/~/backups"_s << sftp(u"alice"_s, u"host"_s, 22, u"backups"_s);
    QTest::newRow("~name is an ordinary folder")
        << u"sftp://alice@host/~bob"_s << sftp(u"alice"_s, u"host"_s, 22, u"/~bob"_s);
    QTest::newRow("escapes in the path") << u"sftp://alice@host/my%20files/%23"_s
                                         << sftp(u"alice"_s, u"host"_s, 22, u"/my files/#"_s);
    QTest::newRow("IPv6 with port")
        << u"sftp://alice@[::1]:2222/srv"_s << sftp(u"alice"_s, u"::1"_s, 2222, u"/srv"_s);
    QTest::newRow("scheme without case")
        << u"SFTP://alice@host/srv"_s << sftp(u"alice"_s, u"host"_s, 22, u"/srv"_s);
}

void TestRemoteAddress::sftpForms()
{
    QFETCH(QString, address);
    QFETCH(SftpAddress, expected);

    QString whyNot;
    const std::optional<SftpAddress> parsed = parseSftpAddress(address, &whyNot);
    QVERIFY2(parsed, qPrintable(whyNot));
    QCOMPARE(parsed->username, expected.username);
    QCOMPARE(parsed->host, expected.host);
    QCOMPARE(parsed->port, expected.port);
    QCOMPARE(parsed->path, expected.path);
}

void TestRemoteAddress::invalidSftp_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");

    QTest::newRow("password") << u"sftp://alice:secret@host/srv"_s
                              << u"a password does not belong in the address"_s;
    QTest::newRow("password behind an escaped colon")
        << u"sftp://alice%3Asecret@host/srv"_s << u"a password does not belong in the address"_s;
    QTest::newRow("fingerprint parameter")
        << u"sftp://alice;fingerprint=ssh-ed25519-x@host/srv"_s
        << u"connection parameters after ';' are not supported"_s;
    QTest::newRow("no host") << u"sftp:///srv"_s << u"no server named"_s;
    QTest::newRow("empty user") << u"sftp://@host/srv"_s << u"empty user name"_s;
    QTest::newRow("bad port") << u"sftp://host:99999/srv"_s
                              << u"the port must be a number from 1 to 65535"_s;
    QTest::newRow("escaped NUL in the path")
        << u"sftp://host/srv%00x"_s << u"the path holds a control character"_s;
    QTest::newRow("another scheme") << u"smb://host/srv"_s << u"not an SFTP address"_s;
}

void TestRemoteAddress::invalidSftp()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);

    QString whyNot;
    QVERIFY(!parseSftpAddress(address, &whyNot));
    QCOMPARE(whyNot, reason);
}

void TestRemoteAddress::clientUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("shareRootOnly");
    QTest::addColumn<QString>("url");

    QTest::newRow("no user or password in the URL")
        << u"smb://CORP;alice@fs1:4445/data/a"_s << false << u"smb://fs1:4445/data/a"_s;
    QTest::newRow("share root only") << u"\\\\fs1\\data\\a\\b"_s << true << u"smb://fs1/data"_s;
    QTest::newRow("names escaped again")
        << u"\\\\fs1\\my data\\50%\\#1?"_s << false << u"smb://fs1/my%20data/50%25/%231%3F"_s;
    QTest::newRow("non-ASCII names")
        << u"smb://fs1/caf%C3%A9"_s << false << u"smb://fs1/caf%C3%A9"_s;
    QTest::newRow("IPv6 literal") << u"smb://[::1]:4445/data"_s << false
                                  << u"smb://0--1.ipv6-literal.net:4445/data"_s;
    QTest::newRow("IPv6 zone") << u"smb://[fe80::1%25eth0]/data"_s << false
                               << u"smb://fe80--1seth0.ipv6-literal.net/data"_s;
}

void TestRemoteAddress::clientUrl()
{
    QFETCH(QString, address);
    QFETCH(bool, shareRootOnly);
    QFETCH(QString, url);

    const std::optional<SmbAddress> parsed = parseSmbAddress(address);
    QVERIFY(parsed);
    QCOMPARE(smbClientUrl(*parsed, shareRootOnly), url);
}

QTEST_GUILESS_MAIN(TestRemoteAddress)
#include "test_remote_address.moc"
