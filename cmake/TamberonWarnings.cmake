# Warnings for our own code; JUCE's headers come in as system headers where possible.
function(tamberon_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()
