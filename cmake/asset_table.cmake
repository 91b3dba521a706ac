# Writes a C++ source holding every asset, sorted by path byte-wise, bytes pulled in unchanged by .incbin.
# Inputs: OUTPUT (the .cpp to write), ENTRIES (a list of "relative/path=absolute/file"),
# TABLE (the C++ name of the table; its count is TABLE with "Count" for "Table") and SYMBOL (a prefix for
# the assembler labels).
set(paths "")
foreach(entry IN LISTS ENTRIES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} path)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 file)
  list(APPEND paths "${path}")
  set("file_of_${path}" "${file}")
endforeach()
list(SORT paths COMPARE STRING CASE SENSITIVE)

set(body "// Generated at build time from assets/: do not edit.\n#include \"orvane/assets/assets.h\"\n\n")
set(index 0)
foreach(path IN LISTS paths)
  set(file "${file_of_${path}}")
  string(APPEND body "asm(\".section .rodata\\n.balign 16\\n.global ${SYMBOL}_${index}\\n${SYMBOL}_${index}:\\n.incbin \\\"${file}\\\"\\n.global ${SYMBOL}_${index}_end\\n${SYMBOL}_${index}_end:\\n.byte 0\\n.previous\\n\");\n")
  string(APPEND body "extern \"C\" const unsigned char ${SYMBOL}_${index}[];\nextern \"C\" const unsigned char ${SYMBOL}_${index}_end[];\n")
  math(EXPR index "${index} + 1")
endforeach()

string(APPEND body "\nnamespace orvane {\n\nconst AssetEntry ${TABLE}[] = {\n")
set(index 0)
foreach(path IN LISTS paths)
  string(APPEND body "    {\"${path}\", ${SYMBOL}_${index}, ${SYMBOL}_${index}_end},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "};\n\nconst std::size_t ${COUNT} = ${index};\n\n}  // namespace orvane\n")

file(WRITE "${OUTPUT}" "${body}")
