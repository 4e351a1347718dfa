# The interpreter that builds and tests the Python modules: Debian's 3.11 with numpy, or the
# one named by -DPython3_EXECUTABLE=... (the pyenv one first on PATH here is never taken).
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH
  "Python 3.11 with numpy that builds and tests the modules")
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2]); import numpy"
  RESULT_VARIABLE python_status OUTPUT_VARIABLE python_version ERROR_QUIET
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT python_version)
  set(python_fault "does not run")
elseif(NOT python_version STREQUAL "3.11")
  set(python_fault "is Python ${python_version}, not 3.11")
elseif(NOT python_status EQUAL 0)
  set(python_fault "has no numpy")
endif()
if(DEFINED python_fault)
  # The leading space keeps CMake from wrapping the line.
  message(FATAL_ERROR " Python3_EXECUTABLE=${Python3_EXECUTABLE} ${python_fault}")
endif()
# Found here, pybind11 takes this interpreter and its headers.
find_package(Python3 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
# What the components run their Python steps with.
set(VELMOR_PYTHON ${Python3_EXECUTABLE})
