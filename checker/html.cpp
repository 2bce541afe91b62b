#include "html.hpp"

std::string html_page(const CheckResult&, const std::string&, std::optional<std::size_t>)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta "
           "charset=\"utf-8\"><title>check-exercises</title></head><body></body></html>\n";
}
