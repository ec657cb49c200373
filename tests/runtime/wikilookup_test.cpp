// The wiki lookup over HTTP against a loopback server: the exact request,
// answers that fail (status, garbage, refused, silent, oversized, broken
// XML, no revisions), redirects and their cap, the cache, and the wiki
// element's subject repair and memory writes on top of it.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "elements/wiki/wikifunction.h"
#include "loopback_server.h"
#include "elements/wiki/wikihttpclient.h"
#include "elements/wiki/wikilookup.h"
#include "wiki_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using ZE::Dialog::test::LoopbackServer;

namespace {

// Scripted answers are keyed by this prefix plus the title as it is sent, so a test scripts the
// encoded form, such as "Grand_Canyon" for "Grand Canyon".
const std::string kPrefix = "/w/api.php?action=query&prop=revisions&rvprop=content&format=xml&titles=";
// An infobox of kind Personnalité with one field, and one sentence. The topic linker maps
// Personnalité to people, which the tests see both as the focus and as the Dialog/People memory
// folder.
const std::string kArticle = "{{Infobox Personnalité | naissance = 1950 }} Il est né à Paris.";

// Concatenates text the given number of times; zero or fewer times gives an empty string.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The exact request the client must send. The Host header is the language "fr" joined to the
// endpoint domain "wiki.test", while the connection itself goes to 127.0.0.1.
std::string requestFor(const std::string& title) {
  return "GET " + kPrefix + title + " HTTP/1.0\r\nHost: fr.wiki.test\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

// The members are built in declaration order. The server comes before the endpoint, which reads
// server.port() in its initializer. The memory comes before the data manager that wraps it, and
// that manager comes before the parser that uses it.
class WikiLookupTest : public ::testing::Test {
protected:
  // Every fixture lookup is in French and stores its focus in the fixture's focus field.
  bool ask(WKParser& wiki, const QString& title) { return wiki.askWiki(title, QStringLiteral("fr"), &focus); }
  // Keeps only error-level records, oldest first; the tests compare the last one with the expected
  // message.
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const auto& record : sink.records())
      if (record.level == xu::log::LogLevel_Error) texts.push_back(record.text);
    return texts;
  }

  vxtest::WikiFolders folders;
  LoopbackServer server;
  vxtest::LoopbackEndpoint endpoint{server.port()};
  boost::shared_ptr<vxtest::RecordingMemory> memory = boost::make_shared<vxtest::RecordingMemory>();
  DataManagerPtr data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr());
  WKParser wiki{data, nullptr};
  QString focus;
  xu::log::CapturingSink sink;
};

// The parser turns the space into an underscore. It writes the field with a trailing blank ("1950
// ") and keeps the finished sentence without its period.
TEST_F(WikiLookupTest, RequestsTheEncodedTitleAndReadsTheArticle) {
  server.script(kPrefix + "Grand_Canyon", LoopbackServer::page(kArticle));
  EXPECT_TRUE(ask(wiki, "Grand Canyon"));
  EXPECT_EQ(server.requests(), std::vector<std::string>{requestFor("Grand_Canyon")});
  EXPECT_EQ(memory->text("Dialog/People/naissance"), "1950 ");
  EXPECT_EQ(focus, QStringLiteral("people"));
  EXPECT_EQ(wiki.getSentences(), QStringList{QStringLiteral("Il est né à Paris ")});

  // The same subject again: no request, the same answer and focus.
  focus.clear();
  // The second ask for the same subject is answered from the parser's cache and sets the focus
  // again.
  EXPECT_TRUE(ask(wiki, "Grand Canyon"));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(focus, QStringLiteral("people"));
}

// Examples: a leading elision such as "l'" or "d'" is dropped ("Pont d'Avignon" becomes
// "Pont_Avignon"), while an inner apostrophe is kept as %27. CR, LF, ':', '&', '=' and '#' are
// percent-encoded, so a title cannot add a header or a query parameter. Non-ASCII letters go out
// as UTF-8 bytes, so "É" becomes %C3%89.
TEST_F(WikiLookupTest, TitlesArePercentEncodedOnOneRequestLine) {
  const struct {
    const char* title;
    const char* sent;
  } cases[] = {
      {"l'Aquila", "Aquila"},
      {"Pont d'Avignon", "Pont_Avignon"},
      {"O'Brien", "O%27Brien"},
      {"a\r\nHost: evil&x=1#y", "a%0D%0AHost%3A_evil%26x%3D1%23y"},
      {"Émile", "%C3%89mile"},
  };
  for (const auto& c : cases) {
    // A new parser for each case, so no earlier answer from the cache stops the request.
    WKParser fresh(data, nullptr);
    // None of these titles is scripted on the server, so no article comes back and the lookup
    // fails.
    EXPECT_FALSE(fresh.askWiki(QString::fromUtf8(c.title), QStringLiteral("fr"), &focus));
    EXPECT_EQ(server.requests().back(), requestFor(c.sent)) << c.title;
  }
}

// The body begins at the first empty line. A '<' in a header value must not be taken for the start
// of the XML, and a bare LF counts as a line end just as CR LF does.
TEST_F(WikiLookupTest, TheBodyStartsAfterTheBlankLine) {
  // Cuts the status line off a normal page, keeping the other headers, the empty line and the
  // body.
  const std::string xml = LoopbackServer::page(kArticle).substr(std::string("HTTP/1.0 200 OK\r\n").size());
  const struct {
    const char* title;
    std::string answer;
  } cases[] = {
      {"Link", "HTTP/1.0 200 OK\r\nLink: <https://x.test/>; rel=\"preload\"\r\n" + xml},
      {"Bare", "HTTP/1.0 200 OK\nContent-Type: text/xml\n\n<?xml version=\"1.0\"?>\n" +
                   xml.substr(xml.find("<api>"))},
  };
  for (const auto& c : cases) {
    server.script(kPrefix + c.title, c.answer);
    EXPECT_TRUE(ask(wiki, c.title)) << c.title;
    EXPECT_EQ(memory->text("Dialog/People/naissance"), "1950 ") << c.title;
  }
}

// Each case must fail and leave the given text as its last logged error. The Nested and Unclosed
// cases are deep XML, and the Huge case is an article of 310000 characters. A page with no
// revisions fails without logging any error.
TEST_F(WikiLookupTest, FailedAnswersAreFalseAndSayWhy) {
  const struct {
    const char* title;
    std::string answer;
    const char* error;
  } cases[] = {
      {"Missing", "HTTP/1.0 404 Not Found\r\n\r\n", "Response returned with status code 404"},
      {"Garbage", "SPAM 200 OK\r\n\r\n<api/>", "Invalid response"},
      {"Empty", "", "Invalid response"},
      {"NoBlankLine", "HTTP/1.0 200 OK\r\nX: <y>\r\n", "Invalid response"},
      {"NoXml", "HTTP/1.0 200 OK\r\nX: y\r\n\r\nplain text\n", "Cannot read xml"},
      {"NoBody", "HTTP/1.0 200 OK\r\n\r\n", "Cannot read xml"},
      {"Broken", "HTTP/1.0 200 OK\r\n\r\n<api><query>", "Cannot read xml"},
      // Deep nesting, closed or not, is refused without exhausting the stack.
      {"Nested", "HTTP/1.0 200 OK\r\n\r\n" + repeat("<a>", 37000) + repeat("</a>", 37000), "Cannot read xml"},
      {"Unclosed", "HTTP/1.0 200 OK\r\n\r\n" + repeat("<a>", 99000), "Cannot read xml"},
      {"Huge", LoopbackServer::page(std::string(310000, 'a')), "Cannot read xml"},
      {"NoRevisions", "HTTP/1.0 200 OK\r\n\r\n<api><query><pages><page missing=\"\"/></pages></query></api>",
       nullptr},
  };
  for (const auto& c : cases) {
    server.script(kPrefix + c.title, c.answer);
    // Cleared for each case, so the check below sees only this lookup's records.
    sink.clear();
    EXPECT_FALSE(ask(wiki, c.title)) << c.title;
    const std::vector<std::string> logged = errors();
    if (c.error) {
      ASSERT_FALSE(logged.empty()) << c.title;
      EXPECT_EQ(logged.back(), c.error) << c.title;
    } else {
      EXPECT_TRUE(logged.empty()) << c.title;
    }
  }
  // A failure is remembered like a success: no second request.
  const std::size_t requests = server.requests().size();
  EXPECT_FALSE(ask(wiki, "NoRevisions"));
  EXPECT_EQ(server.requests().size(), requests);
}

// Binding port 0 yields a free port, and the acceptor closes when the block ends. A connection to
// that port is then refused.
TEST_F(WikiLookupTest, RefusedAndSilentServersEndWithinTheDeadline) {
  unsigned short closedPort = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closedPort = acceptor.local_endpoint().port();
  }
  {
    vxtest::LoopbackEndpoint refused(closedPort);
    EXPECT_FALSE(ask(wiki, "Refused"));
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "Connection refused: unable to connect to fr.wiki.test");
  }
  // A 300 ms deadline against a server that never answers: the lookup ends well under 3 s and
  // reports an invalid response, not a timeout.
  vxtest::LoopbackEndpoint quick(server.port(), 300);
  server.script(kPrefix + "Silent", LoopbackServer::kSilent);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ask(wiki, "Silent"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(errors().back(), "Invalid response");
}

// The replaced resolver sleeps 1500 ms before it returns the loopback address. With a 300 ms
// deadline, the lookup must give up in under 750 ms.
TEST_F(WikiLookupTest, ASlowNameLookUpIsAbandonedAtTheDeadline) {
  constexpr auto kResolving = std::chrono::milliseconds(1500);
  const std::string port = std::to_string(server.port());
  WikiHttpClient::setResolver([kResolving](const std::string&, const std::string& port) {
    std::this_thread::sleep_for(kResolving);
    return WikiHttpClient::Endpoints{{boost::asio::ip::make_address("127.0.0.1"),
                                      static_cast<unsigned short>(std::stoi(port))}};
  });
  server.script(kPrefix + "Slow", LoopbackServer::page(kArticle));
  vxtest::LoopbackEndpoint quick(server.port(), 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ask(wiki, "Slow"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kResolving / 2);
  // Clears the resolver hook so that later tests do not inherit the slow resolver.
  WikiHttpClient::setResolver(nullptr);
  EXPECT_EQ(errors().back(), "Connection timed out: unable to connect to fr.wiki.test");
  // The late answer of the look-up starts nothing.
  std::this_thread::sleep_for(kResolving);
  EXPECT_TRUE(server.requests().empty());
}

// The redirect keyword is matched in any case, and the target is the link before any '#' or '|'.
// So "[[Paris#Histoire|Paris]]" leads to a request for Paris.
TEST_F(WikiLookupTest, RedirectsAreFollowedUpToTheCap) {
  server.script(kPrefix + "Lutece", LoopbackServer::page("#REDIRECTION [[Paris#Histoire|Paris]]"));
  server.script(kPrefix + "Paris", LoopbackServer::page(kArticle));
  EXPECT_TRUE(ask(wiki, "Lutece"));
  EXPECT_EQ(server.requests().back(), requestFor("Paris"));

  // A page that only mentions the word is no redirect.
  server.script(kPrefix + "Mention", LoopbackServer::page("Le mot REDIRECT [[Paris]] ici."));
  // The keyword without a leading '#' at the start of the page is not a redirect.
  EXPECT_FALSE(ask(wiki, "Mention"));
  EXPECT_EQ(server.requests().back(), requestFor("Mention"));

  server.script(kPrefix + "A", LoopbackServer::page("#redirect [[B]]"));
  server.script(kPrefix + "B", LoopbackServer::page("#Redirect [[A]]"));
  const std::size_t before = server.requests().size();
  // A and B redirect to each other, so the lookup sends A, B, A, B, A and B: six requests. It then
  // stops and logs the title it started from.
  EXPECT_FALSE(ask(wiki, "A"));
  EXPECT_EQ(server.requests().size() - before, 6u);
  EXPECT_EQ(errors().back(), "Too many redirections at A");
}

// A robot memory whose writes may fail: all of them, or those of a value
// (the lookup's reset writes empty values, the article's fields do not).
class FailingWrites : public vxtest::RecordingMemory {
public:
  // None lets every write through, All throws on every write, and Values throws only on writes
  // whose value is not the empty string.
  enum Mode { None, All, Values };
  void write(const std::string& key, const ZE::ZEValue& value) override {
    // An empty value prints as "" (two quote characters). Under Values a reset write such as ""
    // passes, while a field value such as "1950 " throws.
    if (mode == All || (mode == Values && value.toString(1) != "\"\""))
      throw std::runtime_error("the memory refuses " + key);
    RecordingMemory::write(key, value);
  }
  std::atomic<Mode> mode{None};
};

// A lookup that throws half-way answers nothing later: the subject asked
// again is looked up again, never answered with an earlier subject's result.
TEST_F(WikiLookupTest, ALookupThatThrowsIsNotRemembered) {
  server.script(kPrefix + "Paris", LoopbackServer::page(kArticle));
  server.script(kPrefix + "Nowhere", "HTTP/1.0 404 Not Found\r\n\r\n");
  server.script(kPrefix + "Lyon", LoopbackServer::page(kArticle));
  const struct {
    const char* title;
    FailingWrites::Mode failing;
    bool answer;
  } cases[] = {
      {"Nowhere", FailingWrites::All, false},  // the reset before the request throws
      {"Lyon", FailingWrites::Values, true},   // the article's fields cannot be written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto failing = boost::make_shared<FailingWrites>();
    WKParser lookup(boost::make_shared<DataManager>(failing, PreferenceProviderPtr()), nullptr);
    EXPECT_TRUE(ask(lookup, "Paris"));
    failing->mode = c.failing;
    EXPECT_THROW(ask(lookup, c.title), std::runtime_error);
    failing->mode = FailingWrites::None;
    const std::size_t requests = server.requests().size();
    EXPECT_EQ(ask(lookup, c.title), c.answer);
    EXPECT_EQ(server.requests().size(), requests + 1);
    EXPECT_EQ(server.requests().back(), requestFor(c.title));
  }
}

// No request is sent for an empty title, an empty language, a language holding CR LF that would
// have reached the Host header, or a null focus pointer.
TEST_F(WikiLookupTest, NoRequestWithoutTitleLanguageOrFocus) {
  EXPECT_FALSE(wiki.askWiki(QString(), QStringLiteral("fr"), &focus));
  EXPECT_FALSE(wiki.askWiki(QStringLiteral("Paris"), QString(), &focus));
  EXPECT_FALSE(wiki.askWiki(QStringLiteral("Nice"), QStringLiteral("fr\r\nX: y"), &focus));
  EXPECT_FALSE(wiki.askWiki(QStringLiteral("Lyon"), QStringLiteral("fr"), nullptr));
  EXPECT_TRUE(server.requests().empty());
}

// HTTPS against a loopback server holding a certificate of the test
// authority for 127.0.0.1, localhost and *.wiki.test.
class WikiHttpsTest : public WikiLookupTest {
protected:
  // The TLS server's loopback endpoint over HTTPS with the given CA file and domain. The Host
  // header becomes "fr." plus that domain.
  WikiEndpoint tls(const QString& caFile, const QString& domain = QStringLiteral("wiki.test")) const {
    WikiEndpoint endpoint = vxtest::loopbackEndpoint(secure.port());
    endpoint.plainHttp = false;
    endpoint.caFile = caFile;
    endpoint.domain = domain;
    return endpoint;
  }
  const QString authority = QString::fromStdString(LoopbackServer::fixture("ca.pem"));
  LoopbackServer secure{LoopbackServer::Tls};
};

// With the test authority and a matching name, the request and the memory write are the same as
// over plain HTTP.
TEST_F(WikiHttpsTest, ATrustedCertificateOfTheHostCarriesTheLookup) {
  secure.script(kPrefix + "Paris", LoopbackServer::page(kArticle));
  vxtest::EndpointSetting setting(tls(authority));
  EXPECT_TRUE(ask(wiki, "Paris"));
  EXPECT_EQ(secure.requests(), std::vector<std::string>{requestFor("Paris")});
  EXPECT_EQ(memory->text("Dialog/People/naissance"), "1950 ");
}

// With no CA file only the system authorities are trusted. With the other domain the certificate
// is trusted but does not name "fr.other.test". In both cases the handshake fails before any
// request is sent.
TEST_F(WikiHttpsTest, UntrustedOrMisnamedCertificatesAreRefused) {
  secure.script(kPrefix + "Paris", LoopbackServer::page(kArticle));
  const struct {
    WikiEndpoint endpoint;
    const char* host;
  } cases[] = {
      {tls(QString()), "fr.wiki.test"},                       // the system's authorities only
      {tls(authority, QStringLiteral("other.test")), "fr.other.test"},  // trusted, but not this host's
  };
  for (const auto& c : cases) {
    vxtest::EndpointSetting setting(c.endpoint);
    // A new parser for each case, so the cache cannot answer in place of the handshake.
    WKParser fresh(data, nullptr);
    sink.clear();
    EXPECT_FALSE(fresh.askWiki(QStringLiteral("Paris"), QStringLiteral("fr"), &focus)) << c.host;
    ASSERT_FALSE(errors().empty());
    EXPECT_NE(errors().back().find("certificate verify failed"), std::string::npos) << errors().back();
    // The message must end with the host that was asked for, taken from the endpoint's domain.
    EXPECT_EQ(errors().back().substr(errors().back().find(": unable")), std::string(": unable to connect to ") + c.host);
  }
  EXPECT_TRUE(secure.requests().empty());
}

// The argument's words "saint malo" are repaired into the hyphenated "Saint-Malo" that the current
// sentence holds, and that form is what gets requested. The focus and the first sentence then land
// in memory.
TEST_F(WikiLookupTest, WikiElementRepairsTheSubjectAndWritesMemory) {
  server.script(kPrefix + "Saint-Malo", LoopbackServer::page(kArticle));
  DlgElementManager manager(data);
  DlgWiki wiki(QStringLiteral("topic"), data, QStringLiteral("frf"));
  wiki.addArgument(vxtest::wikiSubject(manager, "saint malo"));
  data->insertData(QStringLiteral("Dialog/CurrentString"), QStringLiteral("I visited Saint-Malo yesterday"));
  const OutputCommand command = wiki.instantiate();
  EXPECT_EQ(command.getType(), 33);
  EXPECT_EQ(server.requests().back(), requestFor("Saint-Malo"));
  EXPECT_EQ(memory->text("Dialog/WikiFocus"), "people");
  EXPECT_EQ(memory->text("Dialog/People/info"), "Il est né à Paris ");
  EXPECT_EQ(wiki.getFocus(), QStringLiteral("people"));

  // Answered from the previous lookup, it still writes its focus.
  EXPECT_EQ(wiki.instantiate().getType(), 33);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(memory->text("Dialog/WikiFocus"), "people");
}

}  // namespace
