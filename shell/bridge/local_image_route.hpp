#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quillmere::shell {

// GET /files?path=<percent-encoded absolute path>: an image file of this
// machine for the windows to show (library previews), after the bridge's
// access checks.
//
// Only a regular file (checked before opening, then opened without waiting
// and checked again, so a FIFO or a device is never read) whose extension,
// in any letter case, is png, jpg, jpeg, webp or svg; anything else (a
// missing file, a folder, another extension, a relative path, a path with
// a control character) is 404 with a short text. The file is streamed, not
// loaded. Answers carry `Cache-Control: private, no-cache` and an ETag of
// the size and the modification time in nanoseconds; a matching
// If-None-Match is answered 304.
void answer_local_image(const httplib::Request& req, httplib::Response& res);

// The headers every answer of the route carries, refusals included: an SVG
// opened there runs no script and loads nothing in the bridge's origin.
void add_local_image_headers(httplib::Response& res);

}  // namespace quillmere::shell
