"""The plan that takes Fast DDS from Debian 13 onto a Debian 12 machine, made by apt from
fixture archives (file: URIs) in a private apt configuration, over a fixture dpkg database of a
machine that carries more than a pristine root: a database server, locales, ssh, the toolchain."""
import os
import pathlib
import shutil
import subprocess

import pytest

SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"

B, T = "bookworm", "trixie"
# (suite, package, version, fields)
ARCHIVE = [
    (B, "libc6", "2.36-9", "Multi-Arch: same"),
    (B, "libc-bin", "2.36-9", "Depends: libc6 (>> 2.36), libc6 (<< 2.37)"),
    (B, "locales", "2.36-9", "Depends: libc-bin (>> 2.36), libc-bin (<< 2.37)"),
    (B, "libc6-dev", "2.36-9", "Depends: libc6 (= 2.36-9)"),
    (B, "build-essential", "12.9", "Depends: libc6-dev | libc-dev, gcc"),
    (B, "gcc", "12.2", "Depends: libc6 (>= 2.34)"),
    (B, "libpython3.11-dev", "3.11.2", "Depends: libc6-dev"),
    (B, "python3-dev", "3.11.2", "Depends: libpython3.11-dev"),
    (B, "postgresql-15", "15.20", "Depends: locales | locales-all, libc6 (>= 2.34), libssl3 (>= 3.0)"),
    (B, "libssl3", "3.0.22", "Depends: libc6 (>= 2.34)"),
    (B, "libssl-dev", "3.0.22", "Depends: libssl3 (= 3.0.22)"),
    (B, "openssh-client", "1:9.2p1", "Depends: libssl3 (>= 3.0)"),
    (B, "legacy-tool", "1.0", "Depends: libc6 (<< 2.37)"),
    (T, "libc6", "2.41-12", "Breaks: locales (<< 2.41)"),
    (T, "libc-bin", "2.41-12", "Depends: libc6 (>> 2.41), libc6 (<< 2.42)"),
    (T, "locales", "2.41-12", "Depends: libc-bin (>> 2.41), libc-bin (<< 2.42)"),
    (T, "libc6-dev", "2.41-12", "Depends: libc6 (= 2.41-12)"),
    (T, "build-essential", "12.12", "Depends: libc6-dev | libc-dev, gcc (>= 14)"),
    (T, "gcc", "14.2", "Depends: libc6 (>= 2.38)"),
    (T, "libpython3.13-dev", "3.13.5", "Depends: libc6-dev"),
    (T, "python3-dev", "3.13.5", "Depends: libpython3.13-dev"),
    (T, "libssl3t64", "3.5.10", "Depends: libc6 (>= 2.38)\nProvides: libssl3 (= 3.5.10)\n"
        "Replaces: libssl3\nBreaks: libssl3 (<< 3.5.10), openssh-client (<< 1:9.4p1)"),
    (T, "libssl-dev", "3.5.10", "Depends: libssl3t64 (= 3.5.10)"),
    (T, "openssh-client", "1:10.0p1", "Depends: libc6 (>= 2.38), libssl3t64 (>= 3.5)"),
    (T, "libstdc++6", "14.2", "Depends: libc6 (>= 2.38)"),
    (T, "libfastdds3.1", "3.1.2", "Depends: libc6 (>= 2.38), libstdc++6 (>= 14), libssl3t64 (>= 3.0)"),
    (T, "libfastdds-dev", "3.1.2", "Depends: libfastdds3.1 (= 3.1.2), libssl-dev"),
    (T, "libfastcdr-dev", "2.2.5", "Depends: libc6 (>= 2.38), libstdc++6 (>= 14)"),
]
MACHINE = ["libc6", "libc-bin", "locales", "libc6-dev", "build-essential", "gcc",
           "libpython3.11-dev", "python3-dev", "postgresql-15", "libssl3", "libssl-dev",
           "openssh-client"]


def stanza(package, version, fields, extra):
    return (f"Package: {package}\nVersion: {version}\nArchitecture: amd64\nMaintainer: none\n"
            f"{fields}\n{extra}Description: {package}\n\n")


def machine(root, names):
    """The archives, and a dpkg database of the named packages at their Debian 12 versions."""
    for suite in (B, T):
        dists = root / "dists" / suite
        (dists / "main" / "binary-amd64").mkdir(parents=True)
        (dists / "Release").write_text(f"Origin: Debian\nSuite: {suite}\nCodename: {suite}\n"
                                       "Architectures: amd64\nComponents: main\n")
        (dists / "main" / "binary-amd64" / "Packages").write_text("".join(
            stanza(p, v, f, f"Filename: pool/{p}.deb\nSize: 1\n") for s, p, v, f in ARCHIVE if s == suite))
    admin = root / "dpkg"
    (admin / "updates").mkdir(parents=True)
    (admin / "info").mkdir()
    (admin / "status").write_text("".join(
        stanza(p, v, f, "Status: install ok installed\n")
        for s, p, v, f in ARCHIVE if s == B and p in names))
    return admin


def plan(tmp_path, names, environment):
    admin = machine(tmp_path / "archive", names)
    sources = (f"Types: deb\nURIs: file:{tmp_path / 'archive'}\nSuites: {B} {T}\n"
               "Components: main\nTrusted: yes\n")
    script = f"""
        set -euo pipefail
        . {SCRIPTS / 'private_apt.sh'}
        . {SCRIPTS / 'debian13_plan.sh'}
        private_apt {tmp_path / 'apt'} "$1"
        options=("${{private_apt[@]}}" -o Dir::State::status={admin / 'status'} -o APT::Sandbox::User=root)
        follow_debian13() {{
          printf 'Package: *\\nPin: release n={T}\\nPin-Priority: 100\\n\\nPackage: %s\\nPin: release n={T}\\nPin-Priority: 600\\n' \\
            "$(echo $2)" >"$1"
        }}
        dpkg_admin={admin}
        packages=(build-essential python3-dev)
        fastdds=(libfastdds-dev libfastcdr-dev)
        taken=$(printf '%s\\n' "${{fastdds[@]}}")
        apt-get "${{options[@]}}" update -qq
        plan {tmp_path / 'apt' / 'preferences.d' / 'velmor'} "${{options[@]}}"
        echo "taken: $(from_debian13_in_plan "${{options[@]}}" | paste -sd ' ')"
        echo "replaced: $replaced"
        echo "removed: $(awk '$1 == "Remv" {{ print $2 }}' <<<"$simulated" | paste -sd ' ')"
    """
    return subprocess.run(["bash", "-c", script, "test", sources], capture_output=True, text=True,
                          env={**os.environ, **environment})


ENVIRONMENTS = {"C": {}, "German": {"LANG": "de_DE.UTF-8", "LANGUAGE": "de", "LC_ALL": ""}}


@pytest.mark.skipif(not shutil.which("apt-get"), reason="no apt here")
@pytest.mark.parametrize("environment", ENVIRONMENTS.values(), ids=ENVIRONMENTS.keys())
def test_takes_what_fast_dds_needs_and_what_would_break_and_keeps_the_rest(tmp_path, environment):
    result = plan(tmp_path, MACHINE, environment)
    assert result.returncode == 0, result.stderr
    # The toolchain, Python and the database stay Debian 12's; libssl3 goes only for its successor.
    assert result.stdout.splitlines() == [
        "taken: libc-bin libc6 libc6-dev libfastcdr-dev libfastdds-dev libfastdds3.1 libssl-dev "
        "libssl3t64 libstdc++6 locales openssh-client",
        "replaced: libssl3",
        "removed: libssl3",
    ]


@pytest.mark.skipif(not shutil.which("apt-get"), reason="no apt here")
def test_a_plan_that_would_remove_a_package_stops_with_one_line(tmp_path):
    result = plan(tmp_path, MACHINE + ["legacy-tool"], {})
    assert result.returncode == 1
    assert result.stdout == ""
    assert result.stderr.splitlines()[-1] == (
        "setup.sh: Fast DDS 3.1 from Debian 13 would remove legacy-tool here; no package was changed")
