// Run in every page of the wallet's bill-payment site shown inside the
// application: the site's own header and its prompts to download the
// wallet's app are hidden, since the application's screen frames the page.
(function () {
  'use strict';
  var selectors = ['header', '.header', '.download-banner', '.app-download', '#J_downloadBar'];
  for (var i = 0; i < selectors.length; i++) {
    var nodes = document.querySelectorAll(selectors[i]);
    for (var j = 0; j < nodes.length; j++) {
      nodes[j].style.display = 'none';
    }
  }
})();
