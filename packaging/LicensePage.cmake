# The licence as the installer's licence page shows it: the page wraps its
# text itself, so each paragraph of LICENSE is one line there (its own line
# breaks would break each line a second time), paragraphs apart by an empty
# line, with CR LF. Sets swapster_license_page from the file license.
function(swapster_license_page license result)
    file(READ "${license}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(STRIP "${text}" text)
    # Paragraph breaks kept aside while the lines of each are joined.
    string(REGEX REPLACE "\n[ \t]*\n[\n \t]*" "\r" text "${text}")
    string(REPLACE "\n" " " text "${text}")
    string(REPLACE "\r" "\r\n\r\n" text "${text}")
    set(${result} "${text}\r\n" PARENT_SCOPE)
endfunction()
