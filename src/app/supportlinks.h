#pragma once
#include <QString>
#include <QStringList>

// The maker's addresses: the support mail and the web site.
inline constexpr const char *kTabrixSupportMail = "support@tabrix.example.org";
inline constexpr const char *kTabrixWebSite = "https://www.tabrix.example.org";

// Pages of the web site.
inline constexpr const char *kHomePagePath = "/QuintavelleWebApp/Tabrix.jsp";
inline constexpr const char *kFaqPagePath = "/QuintavelleWebApp/FAQ.jsp";
inline constexpr const char *kVideosPagePath = "/QuintavelleWebApp/Tutorials.jsp";
inline constexpr const char *kFeatureVideosPagePath = "/QuintavelleWebApp/MovieFeatureList.jsp?r=app";

// kTabrixWebSite followed by `path`.
QString WebPageAddress(const char *path);

// The seven connection lines of the support mail, in order: DBMS name, DBMS
// version, driver name, driver version, driver vendor, plug-in, ODBC version.
// Without a query window every value is "Not connected to any database".
QStringList NoConnectionFacts();

// The "mailto:" link of the support mail: the body starts with a line to
// type over, then the version line, the seven connection lines of `facts`
// (missing ones read "Not connected to any database") and the system line.
// Every value is percent-encoded, so no value can end the body or add a field
// to the link; each line ends with "%0A".
QString BuildSupportMailLink(const QString &version, const QStringList &facts, const QString &osDescription);

// The support mail with these connection facts, handed to OpenUrl.
void OpenSupportMailWith(const QStringList &facts);
// The help's start page in the browser.
void OpenHelpIndex();
// A page of the web site in the browser.
void OpenWebPage(const char *path);

// The help's start page: "help/index.html" in the program folder.
QString HelpIndexPath();

// The video-tutorial offer's version text: "major.minor" of `fileVersion`;
// empty when it is not a version of four numbers.
QString TutorialVersionText(const QString &fileVersion);
// The offer is made when `current` sorts after `stored` as text (character
// codes, so "4.9" comes after "4.10").
bool ShouldOfferVideoTutorial(const QString &current, const QString &stored);
