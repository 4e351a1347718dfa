# Joins the fallback Python sources into one C++ string: cmake -DOUTPUT=... -DSOURCES=a,b -P
string(REPLACE "," ";" SOURCES "${SOURCES}")
set(text "")
foreach(source IN LISTS SOURCES)
  file(READ ${source} content)
  string(APPEND text "${content}\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "#include \"fallback_source.hpp\"\n\nnamespace ornivet::binding {\n\nconst char* const fallback_source = R\"ornivet(\n${text})ornivet\";\n\n}  // namespace ornivet::binding\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
