# The interpreters of the Python modules. The client module needs a Python 3.11 with numpy:
# the one named by -DPython3_EXECUTABLE=... (configuring stops when it is unfit), else
# VELMOR_SYSTEM_PYTHON when it is one (the pyenv one first on PATH here is never taken).
# The kinematics modules (stable ABI) and the Python tests use the client's interpreter, or
# without one the system's, whatever its version.
set(VELMOR_SYSTEM_PYTHON /usr/bin/python3 CACHE FILEPATH
  "The Python at hand when no Python3_EXECUTABLE is given")

# Sets <prefix>_version ("" when it does not run), <prefix>_modules (those of numpy and pytest
# it imports) and <prefix>_include (its headers' folder, "" without Python.h).
function(python_facts prefix python)
  execute_process(
    COMMAND ${python} -c [[
import importlib, os, sys, sysconfig
print("%d.%d" % sys.version_info[:2])
found = []
for name in ("numpy", "pytest"):
    try:
        importlib.import_module(name)
        found.append(name)
    except Exception:
        pass
print(",".join(found))
include = sysconfig.get_paths()["include"]
print(include if os.path.exists(os.path.join(include, "Python.h")) else "")
]]
    OUTPUT_VARIABLE facts ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]*\n" lines "${facts}")
  list(TRANSFORM lines STRIP)
  list(LENGTH lines count)
  if(count LESS 3)
    set(lines "" "" "")
  endif()
  list(GET lines 0 version)
  list(GET lines 1 modules)
  list(GET lines 2 include)
  string(REPLACE "," ";" modules "${modules}")
  set(${prefix}_version "${version}" PARENT_SCOPE)
  set(${prefix}_modules "${modules}" PARENT_SCOPE)
  set(${prefix}_include "${include}" PARENT_SCOPE)
endfunction()

# Sets <out> to why <python> (described by python_facts under <prefix>) cannot serve the
# client module, "" when it can.
function(client_python_fault out prefix)
  if(NOT ${prefix}_version)
    set(fault "does not run")
  elseif(NOT ${prefix}_version STREQUAL "3.11")
    set(fault "is Python ${${prefix}_version}, not 3.11")
  elseif(NOT "numpy" IN_LIST ${prefix}_modules)
    set(fault "has no numpy")
  else()
    set(fault "")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

if(DEFINED Python3_EXECUTABLE)
  python_facts(given ${Python3_EXECUTABLE})
  client_python_fault(python_fault given)
  if(python_fault)
    # The leading space keeps CMake from wrapping the line.
    message(FATAL_ERROR " Python3_EXECUTABLE=${Python3_EXECUTABLE} ${python_fault}")
  endif()
  set(VELMOR_PYTHON ${Python3_EXECUTABLE})
  set(python given)
else()
  set(VELMOR_PYTHON ${VELMOR_SYSTEM_PYTHON})
  set(python system)
  python_facts(system ${VELMOR_SYSTEM_PYTHON})
  client_python_fault(python_fault system)
  if(NOT python_fault AND NOT system_include)
    set(python_fault "has no headers (Python.h)")
  endif()
  if(python_fault)
    velmor_leave_out("libvelmor_py311 and its tests" "${VELMOR_SYSTEM_PYTHON} ${python_fault}; \
give a Python 3.11 with numpy with -DPython3_EXECUTABLE=<path>")
  else()
    set(Python3_EXECUTABLE ${VELMOR_SYSTEM_PYTHON})
  endif()
endif()

set(VELMOR_CLIENT OFF)
if(DEFINED Python3_EXECUTABLE)
  # Found here, pybind11 takes this interpreter and its headers.
  find_package(Python3 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
  set(VELMOR_CLIENT ON)
endif()

# What the components run their Python steps with, and the headers the kinematics build on.
set(VELMOR_PYTHON_INCLUDE "${${python}_include}")
set(VELMOR_PYTHON_MODULES "${${python}_modules}")
if(NOT ${python}_version)
  set(VELMOR_PYTHON_FAULT "${VELMOR_PYTHON} does not run")
elseif(${python}_version VERSION_LESS 3.8)
  set(VELMOR_PYTHON_FAULT "${VELMOR_PYTHON} is Python ${${python}_version}, older than 3.8")
elseif(NOT VELMOR_PYTHON_INCLUDE)
  set(VELMOR_PYTHON_FAULT "${VELMOR_PYTHON} has no headers (Python.h)")
else()
  set(VELMOR_PYTHON_FAULT "")
endif()
# For scripts/bench.sh.
set(VELMOR_PYTHON ${VELMOR_PYTHON} CACHE INTERNAL "The interpreter of the Python steps")

# Sets <out> to why VELMOR_PYTHON cannot run tests that import <modules...>, "" when it can.
function(python_test_fault out)
  set(missing "")
  foreach(module pytest ${ARGN})
    if(NOT module IN_LIST VELMOR_PYTHON_MODULES)
      list(APPEND missing ${module})
    endif()
  endforeach()
  if(NOT ${python}_version)
    set(fault "${VELMOR_PYTHON} does not run")
  elseif(missing)
    list(JOIN missing " or " missing)
    set(fault "${VELMOR_PYTHON} has no ${missing}")
  else()
    set(fault "")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()
