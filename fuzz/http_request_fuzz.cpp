// Any bytes as the start of what a metrics client sends: no undefined
// behaviour, a refusal only with a status the server sends, a whole head
// only within the bytes and within the head bound, and no answer to a
// head before it has come whole.

#include "fuzz_support.h"
#include "service/http_request.h"

using namespace co2;
using co2::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const HttpHead head = ReadHttpHead(bytes);
    if (head.kind == HttpHead::Kind::Refused) {
        if (head.refusal != 400 && head.refusal != 414 && head.refusal != 431 && head.refusal != 505)
            Fail("a refusal with a status the server does not send:", QString::number(head.refusal));
        return 0;
    }
    if (head.kind == HttpHead::Kind::Incomplete) {
        if (bytes.size() > LongestHttpHead)
            Fail("more than a head's bound and still waiting for more");
        return 0;
    }
    const HttpRequest& request = head.request;
    if (request.headLength <= 0 || request.headLength > bytes.size() || request.headLength > LongestHttpHead)
        Fail("a head beyond its bytes or its bound");
    if (!request.path.isEmpty() && !request.path.startsWith('/') && request.path != "*")
        Fail("a path of no form:", QString::fromLatin1(request.path));
    if (request.keepAlive && request.bodyFollows)
        Fail("a connection kept alive over a body that is not read");
    // The same head with any bytes after it, and nothing before it is whole.
    const HttpHead longer = ReadHttpHead(bytes + "GET / HTTP/1.1\r\n");
    if (longer.kind != HttpHead::Kind::Whole || longer.request.headLength != request.headLength)
        Fail("bytes after a head change it");
    for (const qsizetype cut : {request.headLength - 1, request.headLength / 2}) {
        if (ReadHttpHead(bytes.left(cut)).kind != HttpHead::Kind::Incomplete)
            Fail("a head answered or refused before it came whole, at", QString::number(cut));
    }
    return 0;
}
