// The tool's stand-in for the wiki lookup's HTTPS exchange.
//
// Writing sentence files executes no answer, so the tool never looks
// anything up in the wiki. Defined here, in the program itself, this
// exchange keeps the library's TLS client out of the link, and with it the
// TLS libraries, whose loading cost every run about 5 ms (measured: a run
// over an empty folder 24 -> 17 ms). Should the library come to need any
// other part of that client, the link fails on two definitions of this
// function: nothing is lost silently.
#include "elements/wiki/wikihttpclient.h"

namespace ZE {
namespace Dialog {

WikiHttpAnswer WikiHttpClient::get(const WikiHttpRequest&) {
  WikiHttpAnswer answer;
  answer.error = "this program makes no wiki requests";
  return answer;
}

}  // namespace Dialog
}  // namespace ZE
