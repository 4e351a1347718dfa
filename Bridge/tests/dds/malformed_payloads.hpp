/*
 * Builds the named list of payloads that the decode and wire tests must refuse. Each is a
 * concatenation of an encapsulation header, an optional DHEADER and body pieces, differing from
 * the valid sample in one way.
 */
#pragma once
// Payloads under the type name "Talvora::PVCStateRequest" that must not decode, each beside
// the valid sample {target "m1", position true, velocity false, current true}.

#include <ostream>
#include <string>
#include <vector>

#include "payload_bytes.hpp"

namespace dds_test {

// The name becomes the parameterized test's suffix and is what PrintTo shows, so failures name the
// case instead of dumping bytes.
struct MalformedPayload {
    std::string name;
    Bytes bytes;
};

inline void PrintTo(const MalformedPayload& payload, std::ostream* out) { *out << payload.name; }

// head is taken by value, so the caller's vector is left unchanged.
inline Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The valid version 1 body is 10 bytes: target length 3, two characters and a NUL, then three flag
// bytes. pvc_target_only stops before the flags.
inline const Bytes pvc_body = {0x03, 0x00, 0x00, 0x00, 0x6d, 0x31, 0x00, 0x01, 0x00, 0x01};
inline const Bytes pvc_target_only = {0x03, 0x00, 0x00, 0x00, 0x6d, 0x31, 0x00};
inline const Bytes xcdr1_le = {0x00, 0x01, 0x00, 0x00};
inline const Bytes xcdr2_le = {0x00, 0x09, 0x00, 0x00};

// A little-endian DHEADER whose single nonzero byte limits it to 255. The value 10 matches
// pvc_body.
inline Bytes dheader(unsigned char length) { return {length, 0x00, 0x00, 0x00}; }

inline std::vector<MalformedPayload> malformed_pvc_requests()
{
    // DHEADER values 5 and 8 end inside the target and inside the flags. The value 0 leaves no
    // body, and 40 reaches past the end.
    return {
        {"HeaderOnly", xcdr2_le},
        {"TargetOnlyVersion1", concat(xcdr1_le, pvc_target_only)},
        {"TargetOnlyVersion2", concat(concat(xcdr2_le, dheader(7)), pvc_target_only)},
        {"DheaderZero", concat(concat(xcdr2_le, dheader(0)), pvc_body)},
        {"DheaderIntoTarget", concat(concat(xcdr2_le, dheader(5)), pvc_body)},
        {"DheaderIntoFlags", concat(concat(xcdr2_le, dheader(8)), pvc_body)},
        {"DheaderPastTheEnd", concat(concat(xcdr2_le, dheader(40)), pvc_body)},
        {"CutInsideTarget", concat(xcdr1_le, {0x03, 0x00, 0x00, 0x00, 0x6d})},
        {"CutInsideLength", concat(xcdr1_le, {0x03, 0x00})},
        {"ParameterListVersion1", concat({0x00, 0x03, 0x00, 0x00}, pvc_body)},
        {"ParameterListVersion2", concat(concat({0x00, 0x0b, 0x00, 0x00}, dheader(10)), pvc_body)},
        {"FinalVersion2", concat({0x00, 0x07, 0x00, 0x00}, pvc_body)},
        {"UnknownEncapsulation", concat({0x01, 0x01, 0x00, 0x00}, pvc_body)},
        {"BoolByteTwo",
         concat(xcdr1_le, {0x03, 0x00, 0x00, 0x00, 0x6d, 0x31, 0x00, 0x02, 0x00, 0x01})},
        {"StringLengthPastTheEnd",
         concat(xcdr1_le, {0xff, 0x00, 0x00, 0x00, 0x6d, 0x31, 0x00, 0x01, 0x00, 0x01})},
        // Strings Fast CDR alone would take: "", "m1x", "m\0".
        {"StringLengthZero", concat(xcdr1_le, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01})},
        {"StringWithoutTerminator",
         concat(xcdr1_le, {0x03, 0x00, 0x00, 0x00, 0x6d, 0x31, 0x78, 0x01, 0x00, 0x01})},
        {"ZeroInsideString",
         concat(xcdr1_le, {0x03, 0x00, 0x00, 0x00, 0x6d, 0x00, 0x00, 0x01, 0x00, 0x01})},
        {"ZeroInsideStringVersion2",
         concat(concat(xcdr2_le, dheader(10)),
                {0x03, 0x00, 0x00, 0x00, 0x6d, 0x00, 0x00, 0x01, 0x00, 0x01})},
    };
}

inline Talvora::PVCStateRequest valid_pvc_request()
{
    Talvora::PVCStateRequest message;
    message.target = "m1";
    message.position = true;
    message.current = true;
    return message;
}

}  // namespace dds_test
