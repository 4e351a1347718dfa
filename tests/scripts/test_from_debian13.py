"""Which installed or planned versions the set-up counts as taken from Debian 13, read by apt
from fixture archives (file: URIs) in a private apt configuration."""
import pathlib
import shutil
import subprocess

import pytest

SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"

# package: ({suite: version offered}, version asked about, taken from Debian 13?)
CASES = {
    "libfastdds3.1": ({"trixie": "3.1.2"}, "3.1.2", True),
    "libc6": ({"bookworm": "2.36-9", "trixie": "2.41-12"}, "2.41-12", True),
    "libzstd1": ({"bookworm": "1.5.4-2", "trixie": "1.5.7-1", "trixie-security": "1.5.7-1+deb13u1"},
                 "1.5.7-1+deb13u1", True),
    # Installed from Debian 13, since superseded there: newer than every Debian 12 version.
    "libstdc++6": ({"bookworm": "12.2.0-14", "trixie": "14.2.0-19"}, "14.2.0-18", True),
    "bash": ({"bookworm": "5.2.15-2", "trixie": "5.2.37-2"}, "5.2.15-2", False),
    "tzdata": ({"bookworm-security": "2025b-0+deb12u1", "trixie": "2025b-4"}, "2025b-0+deb12u1", False),
    # Installed from Debian 12, since superseded there by a point release.
    "libpam0g": ({"bookworm": "1.5.2-6+deb12u2", "trixie": "1.7.0-5"}, "1.5.2-6+deb12u1", False),
    # Built locally, newer than Debian 12's, but Debian 13 has no such package.
    "libfoo1": ({"bookworm": "1.0-1"}, "1.1-1", False),
    # From another archive, newer than Debian 13's too.
    "nodejs": ({"bookworm": "18.19.0+dfsg-6~deb12u2", "trixie": "20.19.2+dfsg-1"},
               "22.11.0-1nodesource1", False),
}


def write_archive(root):
    """One archive per suite under root, and the dpkg status of the versions asked about."""
    for suite in {suite for offered, _, _ in CASES.values() for suite in offered}:
        dists = root / "dists" / suite
        (dists / "main" / "binary-amd64").mkdir(parents=True)
        (dists / "Release").write_text(f"Origin: Debian\nSuite: {suite}\nCodename: {suite}\n"
                                       "Architectures: amd64\nComponents: main\n")
        (dists / "main" / "binary-amd64" / "Packages").write_text("".join(
            f"Package: {name}\nVersion: {offered[suite]}\nArchitecture: amd64\n"
            f"Filename: pool/{name}.deb\nSize: 1\nDescription: {name}\n\n"
            for name, (offered, _, _) in CASES.items() if suite in offered))
    status = root / "status"
    status.write_text("".join(
        f"Package: {name}\nStatus: install ok installed\nVersion: {version}\nArchitecture: amd64\n"
        f"Maintainer: none\nDescription: {name}\n\n" for name, (_, version, _) in CASES.items()))
    return status


def pairs():
    return "".join(f"{name} {version}\n" for name, (_, version, _) in CASES.items())


def simulated():
    """apt-get -s's lines for the versions asked about: upgrades name the installed version."""
    return "Reading package lists...\nThe following NEW packages will be installed:\n  a b\n" + "".join(
        f"Inst {name} {'[0.1] ' if i % 2 else ''}({version} Debian:13.1/stable [amd64])\n"
        f"Conf {name} ({version} Debian:13.1/stable [amd64])\n"
        for i, (name, (_, version, _)) in enumerate(CASES.items()))


@pytest.mark.skipif(not shutil.which("apt-get"), reason="no apt here")
@pytest.mark.parametrize("options, given", [([], pairs), (["--simulated"], simulated)],
                         ids=["package version pairs", "apt-get -s output"])
def test_versions_from_debian13_and_only_those(tmp_path, options, given):
    status = write_archive(tmp_path / "archive")
    suites = sorted({suite for offered, _, _ in CASES.values() for suite in offered})
    sources = (f"Types: deb\nURIs: file:{tmp_path / 'archive'}\nSuites: {' '.join(suites)}\n"
               "Components: main\nTrusted: yes\n")
    script = f"""
        set -e
        . {SCRIPTS / 'private_apt.sh'}
        private_apt {tmp_path / 'apt'} "$1"
        options=("${{private_apt[@]}}" -o Dir::State::status={status} -o APT::Sandbox::User=root)
        apt-get "${{options[@]}}" update -qq
        bash {SCRIPTS / 'from_debian13.sh'} {' '.join(options)} "${{options[@]}}"
    """
    result = subprocess.run(["bash", "-c", script, "test", sources], input=given(),
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    expected = sorted(f"{name} {version}" for name, (_, version, taken) in CASES.items() if taken)
    assert result.stdout.splitlines() == expected
