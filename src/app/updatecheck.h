#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>

// The exchange with the version server and the rules that judge its answer.
// Nothing here touches a window: the check window and the query window's
// automatic check call these.

// A version of four numbers: major, minor, release, build.
struct TVersionNumber {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

// Fills `version` from text such as "1.2.3.4" (split at ".", empty parts
// skipped). Exactly four parts: each becomes a number (0 when it is none) and
// the result is true. Otherwise all four become 0, the debug log gets a
// warning and the result is false.
bool ParseVersionNumber(TVersionNumber *version, const QString &text);
// "major.minor.release.build" in decimal.
QString FormatVersionNumber(const TVersionNumber &version);
// True when `latest` parses and carries a higher build number than `running`
// (which must parse too). Only the fourth number is compared: the version
// server numbers every build, whatever the first three say.
bool IsNewerBuild(const QString &running, const QString &latest);

inline constexpr const char *kVersionPagePath = "/QuintavelleWebApp/TabrixVersion.jsp";
inline constexpr const char *kUpgradePagePath = "/QuintavelleWebApp/TabrixUpgrade.jsp";

// The host of the version server: the setting "UpdateCheckHost", "host" or
// "host:port". Empty by default: nothing is contacted then.
QString UpdateCheckHost();
// Splits "host" or "host:port" (port 80 when none is given). False for an
// empty host or a port that is not a number from 1 to 65535.
bool SplitHostAndPort(const QString &hostSetting, QString *host, quint16 *port);

// The request bytes: "GET <path> HTTP/1.1" CR LF, "Host: <host>" CR LF CR LF.
QByteArray VersionRequest(const QString &hostSetting);

// Outcome of one exchange with the version server.
struct TFetchResult {
    QByteArray reply;   // header and body as received (possibly empty)
    QString error;      // set when the connection itself failed (lookup, refusal)
};

// Limits of one exchange.
struct TFetchLimits {
    int waitMs = 2000;    // connect and each wait for data
    int maxReads = 20;
    int readSize = 1024;
};

// Connects to `hostSetting`, sends VersionRequest and reads the answer within
// `limits`. Blocking: call it on a worker thread (it owns its socket there).
// An empty host contacts nothing and gives an empty reply.
TFetchResult FetchLatestVersion(const QString &hostSetting, const TFetchLimits &limits = {});

// The reply read as the version server writes it.
struct TVersionReply {
    bool valid = false;   // the status line holds "200" and a version line was found
    QString versionLine;  // the first non-blank line after the header, untrimmed
};
TVersionReply ParseVersionReply(const QString &reply);

// The automatic check is due when `lastCheck` (the "LastUpdCheck" comma
// list; empty counts as 1 January 1990) lies strictly before today - 30 days.
bool AutomaticCheckDue(const QString &lastCheck, const QDate &today);

// The address of the upgrade page for `hostSetting` with "?v=" and `version`;
// without a host, the maker's web site.
QString UpgradePageAddress(const QString &hostSetting, const QString &version);
