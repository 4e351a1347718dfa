"""The set-up's reading of the machine's apt sources, on fixture apt folders."""
import pathlib
import subprocess

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "debian_source.sh"
# The set-up's own files (of this and earlier versions) match this pattern.
OWN = "velmor-*"
OWN_FILES = ("velmor-extra.sources", "velmor-debian13.sources")
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

DEB822_MACHINE = f"""Types: deb
# URIs: http://old-mirror.lan/debian
URIs: http://mirror.lan/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEYRING}

Types: deb
URIs: http://mirror.lan/debian-security
Suites: bookworm-security
Components: main
Signed-By: {KEYRING}
"""
# What an earlier set-up left: it names suites a Debian source would have too.
OWN_EXTRA = f"""Types: deb
URIs: http://mirror.lan/debian
Suites: trixie
Components: main
Signed-By: {KEYRING}
"""

CASES = {
    "deb822, security stanza after the main one": (
        {"sources.list.d/debian.sources": DEB822_MACHINE},
        f"http://mirror.lan/debian bookworm {KEYRING}"),
    "deb822 read after the set-up's own files, which are skipped": (
        {**{f"sources.list.d/{name}": OWN_EXTRA for name in OWN_FILES},
         "sources.list.d/zz-proxy.sources": DEB822_MACHINE.replace(
             "http://mirror.lan", "http://apt-proxy:3142")},
        f"http://apt-proxy:3142/debian bookworm {KEYRING}"),
    "deb822: field case, disabled, deb-src only, security first, inline key, Debian 13": (
        {"sources.list.d/a.sources": "types: deb\nuris: http://off.lan/debian\nsuites: bookworm\n"
                                     "enabled: no\n\n"
                                     "Types: deb-src\nURIs: http://src.lan/debian\nSuites: trixie\n",
         "sources.list.d/b.sources": "Types: deb\nURIs: http://sec.lan/debian-security\n"
                                     "Suites: trixie-security\nComponents: main\n\n"
                                     "Types: deb deb-src\nURIs: http://one.lan/debian "
                                     "http://two.lan/debian\nSuites: trixie trixie-updates\n"
                                     "Components: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY"
                                     " BLOCK-----\n .\n -----END PGP PUBLIC KEY BLOCK-----\n"},
        "http://one.lan/debian trixie"),
    "deb822 values continued on the next lines": (
        {"sources.list.d/debian.sources": "Types: deb\nURIs:\n http://cont.lan/debian\n"
                                          "Suites: bookworm-updates\n bookworm\nComponents: main\n"
                                          f"Signed-By:\n  {KEYRING}\n"},
        f"http://cont.lan/debian bookworm {KEYRING}"),
    "one-line sources.list with options, comments and deb-src": (
        {"sources.list": "# deb http://old.lan/debian bookworm main\n"
                         "deb-src http://src.lan/debian bookworm main\n"
                         f"deb [ arch=amd64 signed-by={KEYRING} ] http://mirror.lan/debian "
                         "bookworm main contrib  # local mirror\n"},
        f"http://mirror.lan/debian bookworm {KEYRING}"),
    "one-line before deb822, no keyring named": (
        {"sources.list": "deb http://apt-proxy:3142/debian bookworm main\n",
         "sources.list.d/debian.sources": DEB822_MACHINE},
        "http://apt-proxy:3142/debian bookworm"),
    "one-line in sources.list.d, other files ignored": (
        {"sources.list.d/debian.sources.disabled": DEB822_MACHINE,
         "sources.list.d/nodesource.sources": "Types: deb\nURIs: https://node.lan/node_20.x\n"
                                              "Suites: nodistro\nComponents: main\n",
         "sources.list.d/mirror.list": "deb [arch=amd64] http://mirror.lan/debian/ trixie main\n"},
        "http://mirror.lan/debian/ trixie"),
}


def write_apt(root, files):
    (root / "sources.list.d").mkdir(parents=True)
    for name, text in files.items():
        (root / name).write_text(text)
    return root


def run(apt, *options):
    return subprocess.run(["bash", str(SCRIPT), *options, str(apt), OWN], capture_output=True,
                          text=True)


@pytest.mark.parametrize("files, expected", CASES.values(), ids=CASES.keys())
def test_finds_the_debian_archive_the_machine_uses(tmp_path, files, expected):
    result = run(write_apt(tmp_path / "apt", files))
    assert (result.returncode, result.stdout.split(), result.stderr) == (0, expected.split(), "")


NO_SOURCE = {
    "nothing configured": {},
    "only the set-up's own files": {f"sources.list.d/{name}": OWN_EXTRA for name in OWN_FILES},
    "other releases, other archives, deb-src and disabled": {
        "sources.list": "deb http://mirror.lan/debian bullseye main\n"
                        "deb-src http://mirror.lan/debian bookworm main\n",
        "sources.list.d/debian.sources": DEB822_MACHINE.replace("Types: deb\n",
                                                                "Types: deb\nEnabled: no\n"),
        "sources.list.d/node.sources": "Types: deb\nURIs: https://node.lan/x\nSuites: nodistro\n"},
}


@pytest.mark.parametrize("files", NO_SOURCE.values(), ids=NO_SOURCE.keys())
def test_without_a_debian_source_fails_with_one_line(tmp_path, files):
    result = run(write_apt(tmp_path / "apt", files))
    assert result.returncode == 1 and result.stdout == ""
    assert result.stderr.count("\n") == 1 and "no Debian 12 or 13" in result.stderr


# The security suite the machine has, for Debian 13's security suite beside it.
SECURITY = {
    "deb822, after the main stanza": (
        {"sources.list.d/debian.sources": DEB822_MACHINE},
        f"http://mirror.lan/debian-security bookworm-security {KEYRING}"),
    "one-line, own mirror, after a main line and the set-up's own file": (
        {"sources.list": "deb http://mirror.lan/debian bookworm main\n"
                         "deb http://sec.lan/debian-security bookworm-security main contrib\n",
         "sources.list.d/velmor-debian13.sources": OWN_EXTRA.replace("trixie", "trixie-security")},
        "http://sec.lan/debian-security bookworm-security"),
}


@pytest.mark.parametrize("files, expected", SECURITY.values(), ids=SECURITY.keys())
def test_finds_the_security_archive_the_machine_uses(tmp_path, files, expected):
    result = run(write_apt(tmp_path / "apt", files), "--security")
    assert (result.returncode, result.stdout.split(), result.stderr) == (0, expected.split(), "")


def test_without_a_security_source_fails_with_one_line(tmp_path):
    main_only = DEB822_MACHINE[:DEB822_MACHINE.index("\n\n")]
    result = run(write_apt(tmp_path / "apt", {"sources.list.d/debian.sources": main_only}),
                 "--security")
    assert result.returncode == 1 and result.stdout == ""
    assert result.stderr.count("\n") == 1 and "no Debian 12 or 13 security" in result.stderr
