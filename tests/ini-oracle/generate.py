#!/usr/bin/env python3
"""Compares our INI engine with the Windows profile functions under Wine.

Makes INI files and requests, asks the profile functions (oracle.exe under
Wine, one start for the whole batch), asks our engine (the unit test binary
replaying the batch), and writes the cases as a fixture that the unit test
replays in CI without Wine. Cases where our engine deliberately differs are
marked with the reason; any other difference is reported and fails the run.

Usage: generate.py --oracle EXE --unit-tests BIN --out FIXTURE [--count N] [--seed S]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

# ---------------------------------------------------------------- the cases

SECTIONS = ["Main", "main", "MAIN", "Colours", "Paths", "A", "b", " Main ", "Main\t", "S p",
            "\xc3\xb3d\xc5\xba", "\xc3\x93D\xc5\xb9", "", "1", "OPER1"]
KEYS = ["Version", "version", "VERSION", "Name", "k", "K", " k ", "Key With Blanks", "a.b",
        "\xc5\xbc\xc3\xb3\xc5\x82w", "\xc5\xbb\xc3\x93\xc5\x81W", "", "x" * 300, "top"]
VALUES = ["1.0", "2.0", "", " padded ", "\"quoted\"", "'single'", "\"half", "'mixed\"", "a=b",
          "semi;colon", "\t tab", "trailing  ", "\xc5\xbc\xc3\xb3\xc5\x82w", "[not a section]",
          "\"\"", "'"]
LONG_VALUE = "y" * 3000
ODD_SPACES = ["", " ", "  ", "\t", " \t ", "\x0b", "\x0c"]


def line_end(rng):
    return rng.choice(["\r\n", "\r\n", "\n", "\n", "\r"])


def random_file(rng):
    """Lines of an INI file with odd spacing, quotes, duplicates, comments."""
    eol = line_end(rng)
    mixed = rng.random() < 0.15
    # Files as the profile functions write them, where a write must match byte for byte.
    clean = rng.random() < 0.4
    spaces = [""] if clean else ODD_SPACES
    if clean:
        eol, mixed = "\r\n", False
    lines = []
    if rng.random() < 0.25:  # keys before the first section
        for _ in range(rng.randint(1, 3)):
            lines.append(rng.choice(["top=before", "; header comment", "top = x", "loose"]))
    names = rng.sample(SECTIONS[:-3], rng.randint(0, 4))
    if rng.random() < 0.2 and names:
        names.append(rng.choice(names).upper())  # a duplicate section, other case
    for name in names:
        close = "]" if clean or rng.random() > 0.05 else ""
        tail = rng.choice(["", "", "", " ; note", "x]"]) if close and not clean else ""
        lines.append(rng.choice(spaces) + "[" + rng.choice(spaces[:3]) + name +
                     rng.choice(spaces[:3]) + close + tail)
        for _ in range(rng.randint(0, 5)):
            r = rng.random()
            if r < 0.1:
                lines.append(rng.choice(["; comment", ";k=commented", "  ;indented"]))
            elif r < 0.17 and not clean:
                lines.append("")
            elif r < 0.22:
                lines.append(rng.choice(["no equals", "k", "=empty name"]))
            else:
                key = rng.choice(KEYS[:-3])
                lines.append(rng.choice(spaces) + key.strip() + rng.choice(spaces) + "=" +
                             rng.choice(spaces) + rng.choice(VALUES[:-2]).strip("\t ") +
                             rng.choice(spaces))
    if rng.random() < 0.02:
        lines.append("long=" + "z" * rng.randint(3000, 5000))
    text = ""
    for i, line in enumerate(lines):
        text += line + (line_end(rng) if mixed else eol)
    if text and not clean and rng.random() < 0.2:  # no line end at the end
        text = text.rstrip("\r\n")
    return text


def name_from(rng, pool, text):
    """Mostly names that are in the file, in another case or spacing now and then."""
    if rng.random() < 0.6 and text:
        found = []
        for line in text.replace("\r", "\n").split("\n"):
            s = line.strip(" \t\x0b\x0c")
            if pool is SECTIONS and s.startswith("[") and "]" in s:
                found.append(s[1:s.index("]")])
            elif pool is KEYS and "=" in s and not s.startswith("["):
                found.append(s[:s.index("=")])
        if found:
            name = rng.choice(found).strip(" \t")
            r = rng.random()
            if r < 0.2:
                name = name.upper()
            elif r < 0.3:
                name = " " + name + "\t"
            return name
    return rng.choice(pool)


def random_case(rng, n):
    text = random_file(rng)
    exists = text != "" or rng.random() < 0.5
    kind = rng.choice("RRRWWWWE")
    section = name_from(rng, SECTIONS, text)
    key = name_from(rng, KEYS, text) if kind != "E" else ""
    value = rng.choice(VALUES) if kind == "W" else ""
    if kind == "W" and rng.random() < 0.03:
        value = LONG_VALUE
    if kind == "W" and rng.random() < 0.08:  # texts the product refuses on purpose
        which = rng.randrange(5)
        if which == 0:
            value = "2.0\r\n[Evil]\r\nk=v"
        elif which == 1:
            section += "]x"
        elif which == 2:
            key += "=x"
        elif which == 3:
            key = rng.choice(["[", ";"]) + key
        else:
            key += "\n"
    return {"id": n, "kind": kind, "exists": exists, "file": text, "section": section,
            "key": key, "value": value}


def fixed_cases():
    """The cases every run has: the questions the engine's rules raise."""
    c = []

    def add(kind, file, section, key="", value="", exists=True):
        c.append({"kind": kind, "exists": exists, "file": file, "section": section, "key": key,
                  "value": value})
    f = "; c=1\ntop=before\n[A]\n;x=2\nk = \"v\" \n[c\nq=1\n[a]b]\nz=1\n[A]\nk2=w\n[B]\rr=1\rs=2\r\n"
    for s, k in [("", "top"), ("", "; c"), ("A", ";x"), ("A", "k"), ("A", "k2"), ("A", "q"),
                 ("c", "q"), ("[c", "q"), ("B", "r"), ("B", "s"), ("a]b", "z")]:
        add("R", f, s, k)
    for s in ["", "A", "B", "c", "a]b"]:
        add("E", f, s)
    for file in ["[A]\nk\n", "[A]\n;c\n", "[A]\n=v\n", "[A]\n\n", "top=1\n[A]\n", "[A]\nk=1\n",
                 "[A]\n;c=1\n"]:
        add("E", file, "A")
        add("E", file, "")
    add("R", "[A]\nk=\t\x0bv\x0b\x0c \n", "A", "k")
    add("R", "[A]\nk\nk=v\n", "A", "k")
    add("R", "[A]\nk=v\x00w\n[B]\nj=1\n", "A", "k")
    add("R", "[A]\nk=\"v\x00w\"\n", "A", "k")
    add("R", "[A]\nk=" + "y" * 3000 + "\n", "A", "k")
    add("R", "[A]\n" + "k" * 3000 + "=v\n", "A", "k" * 3000)
    add("R", "[A]\rk=v\r\n[B]\rj=1\r", "B", "j")
    add("R", "", "A", "k", exists=False)
    add("W", "[A]\nk=v\n;c\n\n[B]\nj=1\n", "A", "n", "v")
    add("W", "[A]\nk=v\n", "A", "n", " sp ")
    add("W", "[A]\nk=v", "B", "n", "v")
    add("W", "[A]\rk=v\r", "A", "n", "v")
    add("W", "[A]\rk=v\r", "C", "n", "v")
    add("W", "\n\n[A]\nk=v\n", "", "n", "v")
    add("W", "top=1\n[A]\nk=v", "", "n", "v")
    add("W", "; only a comment\n[A]\nk=v\n", "", "n", "v")
    add("W", "[]\nk=v\n", "", "n", "v")
    add("W", "[A]\nk\n", "A", "k", "v")
    add("W", "[A]\nk=v\n[A]\nj=1\n", "A", "j", "2")
    add("W", "", "A", "k", "v", exists=False)
    add("W", "", "A", "k", "v", exists=True)
    add("W", "", "App", "key", "", exists=False)
    add("W", "x\x00\x00y=1", "App", "key", "v")
    add("W", "[A]\nk=v\n", "A", "x=y", "v")
    add("W", "[A]\nk=v\n", "A]", "x", "v")
    add("W", "[A]\nk=v\n", "A", "k\nz", "v")
    add("W", "[A]\nk=v\n", "A", ";k", "v")
    add("W", "[A]\nk=v\n", "A", "[k", "v")
    add("W", "[A]\nk=v\n", "A", "k", "v\rw")
    # Files with a byte-order mark: read and written in the encoding it names.
    def u16(text):
        return "\xff\xfe" + text.encode("utf-8").decode("utf-8").encode("utf-16-le").decode("latin-1")
    u8 = "\xef\xbb\xbf"
    shop = "[Main]\r\nVersion=1.0\r\nName=Shop\r\n[Paths]\r\nData=C:\\Shop\r\n"
    for mark in (u16, lambda t: u8 + t):
        add("R", mark(shop), "Main", "Name")
        add("R", mark(shop), "main", "version")
        add("E", mark(shop), "Paths")
        add("E", mark(shop), "Other")
        add("W", mark(shop), "Main", "Version", "2.0")
        add("W", mark(shop), "Main", "New", "x y")
        add("W", mark(shop), "Other", "k", "v")
        add("W", mark(""), "Main", "k", "v")
    # Letters beyond ASCII stay as they were where the write does not touch them.
    add("W", u16("[Main]\r\nName=\u017c\u00f3\u0142w \u20ac \U0001f600\r\nk=1\r\n"), "Main", "k", "2")
    add("W", u16("[Main]\nk=1\n"), "Main", "k", "2")
    add("W", u16("[Main]\r\nk=1\r\n") + "\x00", "Main", "k", "2")
    add("W", u16("[Main]\r\nk=1\r\n")[:4] + "\x00\xd8" + u16("]\r\n")[2:], "Main", "k", "2")
    add("R", u16("[Main]\r\nk=\u00f3\r\n"), "Main", "k")
    add("R", u8 + "[Main]\r\nk=\xc3\xb3\r\n", "Main", "k")
    add("R", "\xfe\xff" + "[Main]\r\nk=v\r\n".encode("utf-16-be").decode("latin-1"), "Main", "k")
    add("W", "\xfe\xff" + "[Main]\r\nk=v\r\n".encode("utf-16-be").decode("latin-1"), "Main", "k", "w")
    add("R", "[Main]\r\nk=v\r\n".encode("utf-16-le").decode("latin-1"), "Main", "k")
    for i, case in enumerate(c):
        case["id"] = 100000 + i
    return c


# ------------------------------------------------------ wine's side, our side

def field(data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return str(len(data)).encode() + b":" + data


def read_fields(data):
    out, i = [], 0
    while i < len(data):
        j = data.index(b":", i)
        n = int(data[i:j])
        out.append(data[j + 1:j + 1 + n].decode("latin-1"))
        i = j + 1 + n
    return out


def ask_wine(oracle, cases, work):
    req = os.path.join(work, "requests")
    ans = os.path.join(work, "answers")
    files = os.path.join(work, "files")
    os.makedirs(files, exist_ok=True)
    with open(req, "wb") as out:
        for c in cases:
            for x in [c["kind"], "1" if c["exists"] else "0", c["file"], c["section"], c["key"],
                      c["value"]]:
                out.write(field(x))
    env = dict(os.environ, WINEDEBUG="-all")
    env.setdefault("WINEPREFIX", os.path.join(work, "prefix"))

    def win(p):
        return "Z:" + p.replace("/", "\\")
    subprocess.run(["timeout", "900", "/usr/lib/wine/wine64", oracle, win(req), win(ans),
                    win(files)], env=env, check=True, stdout=subprocess.DEVNULL)
    answers = read_fields(open(ans, "rb").read())
    i = 0
    for c in cases:
        if c["kind"] == "W":
            c["wine"], there, after = answers[i:i + 3]
            c["wine_file"] = after if there == "1" else None
            i += 3
        else:
            c["wine"] = answers[i]
            i += 1
    assert i == len(answers), "the oracle answered fewer cases than asked"


def esc(text):
    out = '"'
    for ch in text:
        o = ord(ch)
        if ch == "\\":
            out += "\\\\"
        elif ch == '"':
            out += '\\"'
        elif ch == "\r":
            out += "\\r"
        elif ch == "\n":
            out += "\\n"
        elif ch == "\t":
            out += "\\t"
        elif o < 32 or o >= 127:
            out += "\\x%02x" % o
        else:
            out += ch
    return out + '"'


def unesc(text):
    assert text[0] == '"' and text[-1] == '"'
    out, i, body = "", 0, text[1:-1]
    while i < len(body):
        ch = body[i]
        if ch == "\\":
            nxt = body[i + 1]
            if nxt == "x":
                out += chr(int(body[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"r": "\r", "n": "\n", "t": "\t"}.get(nxt, nxt)
            i += 2
            continue
        out += ch
        i += 1
    return out


def opt(text):
    return "none" if text is None else esc(text)


def write_fixture(path, cases, header):
    with open(path, "w", encoding="latin-1", newline="\n") as out:
        out.write(header)
        for c in cases:
            out.write("\ncase %d %s\n" % (c["id"], c["kind"]))
            out.write("file %s\n" % (esc(c["file"]) if c["exists"] else "none"))
            out.write("section %s\nkey %s\n" % (esc(c["section"]), esc(c["key"])))
            if c["kind"] == "W":
                out.write("value %s\n" % esc(c["value"]))
            out.write("wine %s\n" % esc(c["wine"]))
            if c["kind"] == "W":
                out.write("wine-file %s\n" % opt(c["wine_file"]))
            if c.get("mark"):
                out.write("mark %s\n" % esc(c["mark"]))
                if c["ours"] != c["wine"]:
                    out.write("ours %s\n" % esc(c["ours"]))
                if c["kind"] == "W" and c["ours_file"] != c["wine_file"]:
                    out.write("ours-file %s\n" % opt(c["ours_file"]))


def ask_ours(unit_tests, fixture, work):
    out = os.path.join(work, "ours")
    env = dict(os.environ, UPD_INI_ORACLE_FIXTURE=fixture, UPD_INI_ORACLE_ANSWERS=out,
               LC_ALL="C.UTF-8")
    subprocess.run([unit_tests, "--gtest_filter=IniOracle.*"], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    answers = {}
    for line in open(out, encoding="latin-1"):
        ident, kind, quoted = line.rstrip("\n").split(" ", 2)
        end = 1
        while quoted[end] != '"':
            end += 2 if quoted[end] == "\\" else 1
        result, rest = quoted[:end + 1], quoted[end + 2:]
        answers[int(ident)] = (unesc(result), None if rest == "none" else unesc(rest))
    return answers


# ------------------------------------------------------------ the deviations

SPACES = " \t\x0b\x0c"


def refused_reason(c):
    s, k, v = c["section"].strip(SPACES), c["key"].strip(SPACES), c["value"]
    if any(ch in t for t in (c["section"], c["key"], v) for ch in "\r\n"):
        return "refused on purpose: a line break in a text would break the file into other lines"
    if "]" in s:
        return ("refused on purpose: a section name with ']' reads back under another name where "
                "a reader ends the name at the first ']'")
    if "=" in k:
        return "refused on purpose: '=' in a key cannot be read back by that name"
    if k[:1] in ("[", ";"):
        return "refused on purpose: a key starting '[' or ';' reads back as a header or comment"
    return None


def lines_of(text):
    return [x for x in text.replace("\r\n", "\n").replace("\r", "\n").split("\n")]


def wine_style(text):
    """A file as Wine writes every file anew: CRLF, no blank lines, no blanks at
    the ends of a line, around the first '=' or inside the brackets of a
    header, nothing after a header's last ']'."""
    if text is None:
        return None
    out = []
    for line in lines_of(text):
        s = line.strip(SPACES)
        if not s:
            continue
        if s.startswith("[") and "]" in s:
            s = "[" + s[1:s.rindex("]")].strip(SPACES) + "]"
        elif "=" in s:
            k, v = s.split("=", 1)
            s = k.strip(SPACES) + "=" + v.strip(SPACES)
        out.append(s)
    return "".join(x + "\r\n" for x in out)


def without_repeated_empty_names(text):
    """Wine's reading of a file: a key line of empty name right after another is dropped."""
    out, previous = [], None
    for line in text.split("\r\n"):
        if not (line.startswith("=") and previous is not None and previous.startswith("=")):
            out.append(line)
        previous = line
    return "\r\n".join(out)


def has_comment(text):
    return any(l.strip(SPACES).startswith(";") for l in lines_of(text))


def has_empty_header(text):
    return any(l.strip(SPACES).startswith("[") and "]" in l and
               l.strip(SPACES)[1:l.strip(SPACES).index("]")].strip(SPACES) == ""
               for l in lines_of(text))


def names_in(text):
    names = []
    for line in lines_of(text):
        t = line.strip(SPACES)
        if t.startswith("[") and "]" in t:
            names.append(t[1:t.rindex("]")].strip(SPACES))
        elif "=" in t:
            names.append(t.split("=", 1)[0].strip(SPACES))
    return names


def utf8_upper(name):
    try:
        return name.encode("latin-1").decode("utf-8").upper()
    except UnicodeDecodeError:
        return None


def ascii_upper(name):
    return "".join(ch.upper() if "a" <= ch <= "z" else ch for ch in name)


def folds_beyond_ascii(c):
    """Whether a name asked for matches one in the file only when letters
    beyond ASCII count without regard to case."""
    for asked in (c["section"], c["key"]):
        asked = asked.strip(SPACES)
        for name in names_in(c["file"]):
            if (utf8_upper(name) is not None and utf8_upper(name) == utf8_upper(asked) and
                    ascii_upper(name) != ascii_upper(asked)):
                return True
    return False


def has_nul(c):
    return "\x00" in c["file"] and unicode_text(c["file"]) is None


def unicode_text(data):
    """The text of a file with a byte-order mark, as the profile functions decode it."""
    if data is None:
        return None
    raw = data.encode("latin-1")
    for mark, codec in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")):
        if raw.startswith(mark):
            body = raw[2:]
            return body[:len(body) // 2 * 2].decode(codec, "surrogatepass")
    if raw.startswith(b"\xef\xbb\xbf"):
        return raw[3:].decode("utf-8", "surrogateescape")
    return None


def in_cp1252_as_utf8(text):
    try:
        return text.encode("latin-1").decode("cp1252").encode("utf-8").decode("latin-1")
    except UnicodeError:
        return None


LINUX_LINE_END = ("a file with no line end to follow gets LF from the Linux build; Windows writes "
                  "CR LF there, as Wine and the Windows build do")


def with_windows_line_ends(c, ours_file):
    """What the Linux build wrote into a file with no line end of its own
    (missing, empty or one line, no byte-order mark of UTF-16), with the
    line ends of Windows; None for any other file."""
    before = c["file"] if c["exists"] else ""
    raw = before.encode("latin-1")
    if ours_file is None or "\r" in before or "\n" in before or \
            raw[:2] in (b"\xff\xfe", b"\xfe\xff") or not ours_file.startswith(before):
        return None
    return before + ours_file[len(before):].replace("\n", "\r\n")


def classify(c, ours, ours_file):
    """The reason our answer may differ from Wine's, or None when it must not."""
    if c["kind"] == "W":
        why = refused_reason(c)
        if why:
            return why if ours == "0" and ours_file == (c["file"] if c["exists"] else None) else None
    same_answer = ours == c["wine"]
    if folds_beyond_ascii(c):
        return ("names are UTF-8 here, the system's character set, and match without regard to "
                "case as ó and Ó do in a Windows code page; Wine reads these bytes in code page "
                "1252, where they are no pair of letters")
    if unicode_text(c["file"]) is not None and not same_answer and \
            in_cp1252_as_utf8(c["wine"]) == ours:
        return ("a file with a byte-order mark hands its text out in the system's character "
                "set: UTF-8 here, code page 1252 under Wine")
    if c["kind"] in "RE" and not same_answer:
        if has_comment(c["file"]) and (c["key"].strip(SPACES).startswith(";") or c["kind"] == "E"):
            return ("Windows documents lines starting ';' as comments; Wine reads them as keys")
        if has_nul(c):
            return "Wine cuts every line of the file at a zero byte; the caller of the A function sees the value up to it in both"
        return None
    if c["kind"] == "W":
        if not same_answer:
            return None
        if ours_file == c["wine_file"]:
            return None
        if with_windows_line_ends(c, ours_file) == c["wine_file"]:
            return LINUX_LINE_END
        if has_nul(c):
            return ("Wine cuts every line of the file at a zero byte when it writes the file anew; "
                    "Windows keeps the bytes of the lines a write does not touch")
        ours_text, wine_text = unicode_text(ours_file), unicode_text(c["wine_file"])
        if ours_text is not None and wine_text is not None:
            raw = c["file"].encode("latin-1")
            if raw[:2] in (b"\xff\xfe", b"\xfe\xff") and len(raw) % 2 and \
                    ours_file[-1] == c["file"][-1] and \
                    wine_style(unicode_text(ours_file[:-1])) == wine_style(wine_text):
                return ("an odd last byte of a UTF-16 file is kept where it was; Wine reads it as "
                        "a line of its own and writes a line end in its place")
            if wine_style(ours_text) == wine_style(wine_text):
                return ("Wine writes the whole file anew (CRLF, no blank lines, no blanks around "
                        "names and values); Windows keeps the lines a write does not touch, its "
                        "comments included")
        if has_empty_header(c["file"]):
            return ("Wine writes a section of empty name without its header, which moves its keys "
                    "to the keys before the first section; Windows keeps lines a write does not touch")
        if (wine_style(ours_file) != wine_style(c["wine_file"]) and ours_file is not None and
                without_repeated_empty_names(wine_style(ours_file)) == wine_style(c["wine_file"])):
            return ("Wine drops a key line of empty name that follows another when it writes the "
                    "file anew; Windows keeps the lines a write does not touch")
        if wine_style(ours_file) == wine_style(c["wine_file"]):
            return ("Wine writes the whole file anew (CRLF, no blank lines, no blanks around names and values); "
                    "Windows keeps the lines a write does not touch, its comments included")
    return None


HEADER = """\
# The INI engine against the Windows profile functions, made by
# tests/ini-oracle/generate.py (scripts/ini-oracle.sh). Each case: the file
# before (none: missing), the request, and what GetPrivateProfileStringA (R),
# its key list (E: "1" when not empty) or WritePrivateProfileStringA (W:
# result, then the file afterwards) gave under Wine. Our engine must give the
# same, byte for byte, unless the case is marked: then "mark" says why and
# "ours"/"ours-file" hold what our engine gives instead.
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--oracle", required=True)
    ap.add_argument("--unit-tests", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--count", type=int, default=400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", type=int, default=0, help="cases to keep in the fixture (0: all)")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    cases = fixed_cases() + [random_case(rng, n) for n in range(args.count)]
    with tempfile.TemporaryDirectory(prefix="ini-oracle.") as work:
        ask_wine(os.path.abspath(args.oracle), cases, work)
        trial = os.path.join(work, "trial.txt")
        write_fixture(trial, cases, HEADER)
        ours = ask_ours(os.path.abspath(args.unit_tests), trial, work)

    kept, differing = [], []
    marks = {}
    for c in cases:
        answer, file_after = ours[c["id"]]
        c["ours"], c["ours_file"] = answer, file_after
        same = answer == c["wine"] and (c["kind"] != "W" or file_after == c["wine_file"])
        if not same:
            c["mark"] = classify(c, answer, file_after)
            if not c["mark"]:
                differing.append(c)
                continue
            marks[c["mark"]] = marks.get(c["mark"], 0) + 1
        kept.append(c)
    if args.keep:
        kept = kept[:args.keep]
    write_fixture(args.out, kept, HEADER)
    print("%d cases, %d kept, %d marked, %d differ" % (len(cases), len(kept),
                                                       sum(marks.values()), len(differing)))
    for reason, n in sorted(marks.items()):
        print("  %4d marked: %s" % (n, reason))
    if differing:
        bad = args.out + ".differing"
        write_fixture(bad, differing, "# cases where our engine differs from Wine, unexplained\n")
        for c in differing[:10]:
            print("DIFFERS case %d %s file=%s section=%s key=%s value=%s\n  wine=%s %s\n  ours=%s %s"
                  % (c["id"], c["kind"], esc(c["file"])[:200], esc(c["section"]), esc(c["key"]),
                     esc(c["value"])[:80], esc(c["wine"])[:80], opt(c.get("wine_file"))[:300],
                     esc(c["ours"])[:80], opt(c["ours_file"])[:300]))
        print("all of them in " + bad)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
