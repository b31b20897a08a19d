#pragma once
// Helpers of the libxml2 readers (property lists, SVG images): owners of the
// parser's objects and a guard that keeps libxml2's own messages off
// standard error while a document is read.
//
// Threads: the guard changes this thread's generic error handler only.
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace OX_LibXml {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

inline void dropGenericError(void*, const char*, ...) {}

// Some messages (input encoding errors among them) bypass the parser's
// NOERROR option and go to the generic error handler, which prints to
// standard error. While this lives the thread's handler drops them: readers
// take the reason from the parser context.
struct QuietGenericErrors {
    QuietGenericErrors() : handler(xmlGenericError), context(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &dropGenericError);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(context, handler); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

    xmlGenericErrorFunc handler;
    void* context;
};

}  // namespace OX_LibXml
