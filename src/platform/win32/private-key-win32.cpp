// Private keys in their DER forms, read and written here: crypt32.dll has
// no encoder or decoder for them under Wine, where the Windows program is
// tested, and a key of the curve P-256 has one fixed shape (RFC 5915 inside
// RFC 5208), so that only that shape is taken, strictly.
#include "private-key-win32.h"

#include "public-key-win32.h"

namespace platform {

namespace {

constexpr char kSequence = 0x30, kInteger = 0x02, kOctets = 0x04, kBits = 0x03, kOid = 0x06;
constexpr char kCurveTag = static_cast<char>(0xA0), kPointTag = static_cast<char>(0xA1);
// 1.2.840.10045.2.1 (an EC public key) and 1.2.840.10045.3.1.7 (P-256).
constexpr std::string_view kEcKey = "\x2A\x86\x48\xCE\x3D\x02\x01";
constexpr std::string_view kP256 = "\x2A\x86\x48\xCE\x3D\x03\x01\x07";
constexpr size_t kNumber = 32;

// The DER elements of a text, one after the other.
class Der {
 public:
  explicit Der(std::string_view bytes) : rest_(bytes) {}

  /// The next element's content when its tag is tag; false, taking nothing,
  /// for another tag or a length that does not fit.
  bool Take(char tag, std::string_view* content) {
    if (rest_.size() < 2 || rest_[0] != tag) return false;
    size_t length = static_cast<unsigned char>(rest_[1]), head = 2;
    if (length == 0x81 || length == 0x82) {
      const size_t bytes = length - 0x80;
      if (rest_.size() < 2 + bytes) return false;
      length = 0;
      for (size_t i = 0; i < bytes; ++i)
        length = length * 256 + static_cast<unsigned char>(rest_[2 + i]);
      head += bytes;
    } else if (length > 0x7F) {
      return false;
    }
    if (rest_.size() - head < length) return false;
    *content = rest_.substr(head, length);
    rest_.remove_prefix(head + length);
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

std::string Element(char tag, std::string_view content) {
  std::string out(1, tag);
  if (content.size() > 0xFF) {
    out += static_cast<char>(0x82);
    out += static_cast<char>(content.size() >> 8);
  } else if (content.size() > 0x7F) {
    out += static_cast<char>(0x81);
  }
  out += static_cast<char>(content.size() & 0xFF);
  out += content;
  return out;
}

// The number as 32 bytes: DER leaves out leading zeros.
bool Number(std::string_view bytes, std::string* out) {
  while (bytes.size() > kNumber && bytes.front() == '\0') bytes.remove_prefix(1);
  if (bytes.size() > kNumber) return false;
  *out = std::string(kNumber - bytes.size(), '\0') + std::string(bytes);
  return true;
}

// SEC 1's ECPrivateKey: version 1, the secret, the curve unless the outer
// form names it, the public point.
bool ReadSec1(std::string_view der, bool curveNamed, EcPrivateKey* key, std::string* error) {
  Der outer(der);
  std::string_view body, version, secret, curve, oid, point;
  if (!outer.Take(kSequence, &body) || !outer.AtEnd()) {
    *error = "no EC private key";
    return false;
  }
  Der d(body);
  if (!d.Take(kInteger, &version) || version != std::string_view("\x01", 1) ||
      !d.Take(kOctets, &secret) || !Number(secret, &key->secret)) {
    *error = "no EC private key";
    return false;
  }
  if (d.Take(kCurveTag, &curve)) {
    Der c(curve);
    if (!c.Take(kOid, &oid) || oid != kP256) {
      *error = "not a key of the curve P-256";
      return false;
    }
  } else if (!curveNamed) {
    *error = "the key does not name its curve";
    return false;
  }
  std::string_view bits;
  if (!d.Take(kPointTag, &point) || !Der(point).Take(kBits, &bits) ||
      bits.size() != 2 + 2 * kNumber || bits[0] != '\0' || bits[1] != '\x04') {
    *error = "the key lacks its public point";
    return false;
  }
  key->x = bits.substr(2, kNumber);
  key->y = bits.substr(2 + kNumber, kNumber);
  return true;
}

// PKCS #8's PrivateKeyInfo: version 0, the algorithm with its curve, the
// SEC 1 key in an octet string.
bool ReadPkcs8(std::string_view der, EcPrivateKey* key, std::string* error) {
  Der outer(der);
  std::string_view body, version, algorithm, kind, curve, inner;
  if (!outer.Take(kSequence, &body) || !outer.AtEnd()) {
    *error = "no private key";
    return false;
  }
  Der d(body);
  if (!d.Take(kInteger, &version) || version != std::string_view("\x00", 1) ||
      !d.Take(kSequence, &algorithm) || !d.Take(kOctets, &inner)) {
    *error = "no private key";
    return false;
  }
  Der a(algorithm);
  if (!a.Take(kOid, &kind) || kind != kEcKey || !a.Take(kOid, &curve) || curve != kP256) {
    *error = "not a key of the curve P-256";
    return false;
  }
  return ReadSec1(inner, true, key, error);
}

// The base64 body between the PEM lines of the label; empty when there is none.
std::string PemBody(std::string_view pem, const std::string& label) {
  const std::string begin = "-----BEGIN " + label + "-----", end = "-----END " + label + "-----";
  const size_t start = pem.find(begin);
  if (start == std::string_view::npos) return "";
  const size_t stop = pem.find(end, start + begin.size());
  if (stop == std::string_view::npos) return "";
  return std::string(pem.substr(start + begin.size(), stop - start - begin.size()));
}

}  // namespace

bool ReadEcPrivateKey(std::string_view pem, EcPrivateKey* key, std::string* error) {
  std::string der;
  if (const std::string body = PemBody(pem, "PRIVATE KEY"); !body.empty())
    return DecodeBase64(body, &der, error) && ReadPkcs8(der, key, error);
  if (const std::string body = PemBody(pem, "EC PRIVATE KEY"); !body.empty())
    return DecodeBase64(body, &der, error) && ReadSec1(der, false, key, error);
  *error = PemBody(pem, "ENCRYPTED PRIVATE KEY").empty()
               ? "no key of a known form"
               : "an encrypted key, which is never asked a passphrase for";
  return false;
}

bool WriteEcPrivateKey(const EcPrivateKey& key, std::string* pem, std::string* error) {
  const std::string point = std::string("\x00\x04", 2) + key.x + key.y;
  const std::string sec1 =
      Element(kSequence, Element(kInteger, std::string("\x01", 1)) + Element(kOctets, key.secret) +
                             Element(kPointTag, Element(kBits, point)));
  const std::string pkcs8 =
      Element(kSequence, Element(kInteger, std::string("\x00", 1)) +
                             Element(kSequence, Element(kOid, kEcKey) + Element(kOid, kP256)) +
                             Element(kOctets, sec1));
  std::string body;
  if (!EncodeBase64(pkcs8, &body, error)) return false;
  *pem = "-----BEGIN PRIVATE KEY-----\n" + body + "-----END PRIVATE KEY-----\n";
  return true;
}

}  // namespace platform
